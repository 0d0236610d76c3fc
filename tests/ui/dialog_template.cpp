/*
 * Finds a dialog resource in a loaded module and decodes it into a DialogTemplate. A Reader cursor
 * walks the packed 16-bit words strictly in sequence, so even fields that are not kept must be
 * read to reach the next one. Nothing checks the resource's size; the item count and terminators
 * alone end the walk.
 */
#include "dialog_template.h"

namespace {

struct Reader {
    const WORD* p;

    WORD Word() { return *p++; }
    DWORD Dword() {
        DWORD low = Word();
        // The low word is read in its own statement because the operands of | have no fixed
        // evaluation order.
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    std::string String() {
        std::string out;
        for (WORD c = Word(); c != 0; c = Word())
            out += static_cast<char>(c);
        return out;
    }
    // A name or an ordinal: 0 for none, 0xFFFF followed by the ordinal.
    std::string NameOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        if (*p == 0xFFFF) {
            ++p;
            *ordinal = Word();
            return std::string();
        }
        return String();
    }
    void AlignToDword(const void* base) {
        size_t offset = reinterpret_cast<const BYTE*>(p) - static_cast<const BYTE*>(base);
        // Words keep the offset even, so one step is enough: offset 50 leaves remainder 2 and
        // moves to 52.
        if (offset % 4 != 0)
            ++p;
    }
};

std::string PredefinedClass(WORD atom) {
    switch (atom) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    default:
        return "#" + std::to_string(atom);
    }
}

} // namespace

DialogTemplate ReadDialogTemplate(HMODULE module, const char* name) {
    DialogTemplate out;
    HRSRC resource = FindResourceA(module, name, MAKEINTRESOURCEA(5));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* base = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (base == nullptr)
        return out;
    out.found = true;
    Reader r = {static_cast<const WORD*>(base)};
    out.style = r.Dword();
    r.Dword(); // extended style
    WORD count = r.Word();
    out.x = static_cast<short>(r.Word());
    out.y = static_cast<short>(r.Word());
    out.cx = static_cast<short>(r.Word());
    out.cy = static_cast<short>(r.Word());
    WORD ordinal = 0;
    r.NameOrOrdinal(&ordinal); // menu
    r.NameOrOrdinal(&ordinal); // class
    out.title = r.String();
    // The font fields exist only with this style bit; reading them without it would consume the
    // first item.
    if (out.style & DS_SETFONT) {
        out.pointSize = r.Word();
        out.face = r.String();
    }
    for (WORD i = 0; i < count; ++i) {
        r.AlignToDword(base);
        TemplateItem item;
        item.style = r.Dword();
        r.Dword(); // extended style
        r.Word();  // x, y, cx, cy
        r.Word();
        r.Word();
        r.Word();
        // The cast keeps the sign, so 0xFFFF becomes -1.
        item.id = static_cast<short>(r.Word());
        item.className = r.NameOrOrdinal(&ordinal);
        if (ordinal != 0)
            item.className = PredefinedClass(ordinal);
        item.text = r.NameOrOrdinal(&ordinal);
        WORD extra = r.Word();
        // The count is in bytes, hence the step through a BYTE pointer.
        r.p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(r.p) + extra);
        out.items.push_back(item);
    }
    return out;
}
