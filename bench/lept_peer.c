/* The nearest Leptonica calls to three of the library's operations, as one
 * small program for scripts/bench's whole-process comparison:
 *   lumivo_lept_peer crop|deskew|unsharp IN.bmp OUT.bmp
 * crop: binarize at half level and clip to the foreground's bounding box;
 * deskew: find the skew and turn by it; unsharp: unsharp masking with a
 * half width of 1 and a fraction of 0.5. */
#include <leptonica/allheaders.h>
#include <stdio.h>
#include <string.h>

static PIX* Crop(PIX* pix) {
    PIX* grey = pixConvertTo8(pix, 0);
    PIX* binary = grey != NULL ? pixConvertTo1(grey, 128) : NULL;
    BOX* box = NULL;
    PIX* out = NULL;
    if (binary != NULL && pixClipToForeground(binary, NULL, &box) == 0 && box != NULL)
        out = pixClipRectangle(pix, box, NULL);
    boxDestroy(&box);
    pixDestroy(&binary);
    pixDestroy(&grey);
    return out;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: lumivo_lept_peer crop|deskew|unsharp IN.bmp OUT.bmp\n");
        return 2;
    }
    PIX* pix = pixRead(argv[2]);
    if (pix == NULL)
        return 2;
    PIX* out = NULL;
    if (strcmp(argv[1], "crop") == 0) {
        out = Crop(pix);
    } else if (strcmp(argv[1], "deskew") == 0) {
        l_float32 angle = 0, confidence = 0;
        out = pixFindSkewAndDeskew(pix, 0, &angle, &confidence);
    } else if (strcmp(argv[1], "unsharp") == 0) {
        out = pixUnsharpMasking(pix, 1, 0.5f);
    }
    int status = out != NULL && pixWrite(argv[3], out, IFF_BMP) == 0 ? 0 : 1;
    pixDestroy(&out);
    pixDestroy(&pix);
    return status;
}
