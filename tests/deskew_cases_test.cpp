// Deskew on the kinds of page that mislead a skew measurement: a page skewed
// far under a white lid, a hatched figure across a straight page, a sheet
// fanned out over another, a sheet printed crooked, blue ink on yellowed
// paper, light text, small skews. Each page is either turned by its text's
// own angle or left as it is, never turned the wrong way or by the angle of
// something else on it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ops/deskew/deskew_image.h"
#include "page_test_images.h"

namespace {

constexpr int kWhite = 232; // as bright as the paper: a white lid
constexpr int kDark = 40;
// Expected: left as it is.
constexpr double kLeft = 1000;

PageLayout Page(int bits, int surround, double angle) {
    PageLayout layout = TextScanLayout(900, 1100, 60, 1.5, bits, surround, angle);
    layout.seed = 5;
    return layout;
}

struct Case {
    std::string name;
    PageLayout layout;
    // The text's own skew, which the turn must match within tolerance; kLeft
    // when the page must stay as it is.
    double expected;
    double tolerance;
    // Whether leaving the page is right too (what misleads the measurement
    // may leave it without evidence).
    bool mayLeave = false;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (double angle : {22.0, -27.0, 36.0})
        cases.push_back({"white lid beyond 15 degrees", Page(8, kWhite, angle), angle, 0.1});

    PageLayout hatched = Page(8, kWhite, 0.0);
    hatched.hatchTop = 0.35;
    hatched.hatchBottom = 0.65;
    hatched.hatchAngle = 11;
    cases.push_back({"straight page, hatched figure", hatched, kLeft, 0});
    PageLayout skewedHatch = hatched;
    skewedHatch.angle = 2.0;
    skewedHatch.hatchAngle = -30;
    skewedHatch.hatchTop = 0.3;
    skewedHatch.hatchBottom = 0.55;
    cases.push_back({"skewed page, hatched figure", skewedHatch, 2.0, 0.1, true});

    PageLayout fanned = Page(8, kDark, 1.5);
    fanned.pageWidth -= 200;
    fanned.pageHeight -= 200;
    fanned.underSheet = true;
    fanned.underAngle = -3.4;
    for (double shift : {60.0, 80.0, 100.0}) {
        fanned.underShiftX = -shift;
        fanned.underShiftY = shift;
        cases.push_back({"fanned sheets", fanned, 1.5, 0.1, true});
        fanned.underShiftX = shift;
        cases.push_back({"fanned sheets", fanned, 1.5, 0.1, true});
    }

    PageLayout crooked = Page(24, kDark, 3.0);
    crooked.printAngle = -3.0;
    cases.push_back({"crooked print, level text", crooked, kLeft, 0});

    PageLayout blue = Page(24, kWhite, 2.5);
    // Yellowed paper, light blue ink, a surround darker only in blue.
    const int paper[3] = {150, 215, 235}, ink[3] = {230, 185, 150}, lid[3] = {90, 215, 235};
    for (int c = 0; c < 3; ++c) {
        blue.pageBgr[c] = paper[c];
        blue.inkBgr[c] = ink[c];
        blue.surroundBgr[c] = lid[c];
    }
    cases.push_back({"blue ink on yellowed paper", blue, 2.5, 0.3});

    PageLayout light = Page(8, kWhite, -1.2);
    light.inkLevel = 190;
    cases.push_back({"light text", light, -1.2, 0.1});

    for (double angle : {0.4, -0.25})
        cases.push_back({"small skew under a white lid", Page(8, kWhite, angle), angle, 0.06});
    return cases;
}

} // namespace

TEST(DeskewCases, TurnsByTheTextsOwnAngleOrLeavesThePage) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.layout.angle));
        DibImage* image = MakePageImage(c.layout);
        std::vector<BYTE> before = ImageRows(image);
        DeskewReport report;
        DeskewImage(image, false, RecordPercent, DeskewOptions(), &report);
        if (c.expected == kLeft || (c.mayLeave && report.turned == 0.0)) {
            EXPECT_EQ(report.turned, 0.0) << "measured " << report.choice.angle;
            EXPECT_EQ(ImageRows(image), before);
            if (report.content.confidence == 0.0) {
                EXPECT_NE(report.content.doubt, nullptr) << "a page left says why";
            }
        } else {
            EXPECT_NEAR(report.turned, c.expected, c.tolerance)
                << "border " << report.borderAngle << (report.borderTrusted ? " trusted" : "")
                << ", content " << report.content.angle << " at " << report.content.confidence;
        }
        delete image;
    }
}
