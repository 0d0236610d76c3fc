// A GDI object handle held by a C++ object. Attach adopts a handle (deleting
// a different one held so far), Detach gives it away without deleting it,
// DeleteObject deletes it.
#pragma once

#include "framework/cobject.h"
#include "platform/win32.h"

class CGdiObject : public CObject {
public:
    ~CGdiObject() override;

    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

protected:
    HGDIOBJ m_hObject = nullptr;
};

class CPalette : public CGdiObject {
public:
    HPALETTE Handle() const { return static_cast<HPALETTE>(m_hObject); }
};
