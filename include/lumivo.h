/* Lumivo: image auto-correction for scanned pages.
 *
 * A host passes one page as a packed DIB (a 40-byte BITMAPINFOHEADER, its
 * colour table and its uncompressed rows, bottom row first; any other
 * biCompression than BI_RGB is refused with null) in a movable global
 * memory block, and receives a corrected copy in a new block that it
 * then owns and frees with GlobalFree, or null when nothing was produced. The
 * host's own block is only lent for the call: it is still allocated, at the
 * same handle and with the same pixels, when the call returns.
 *
 * One call at a time per process: calls are synchronous, and each holds a
 * process-wide lock for its whole length, so a call from a second thread
 * waits until the first has returned (a dialog open in one thread holds the
 * others until it is closed). A call made from inside a call on the same
 * thread (from the progress callback, or from a window procedure while the
 * dialog runs) returns null at once with GetLastError ERROR_BUSY.
 *
 * Failures of storage. Pages larger than free memory are moved to temporary
 * files ("~plbXXXX.tmp" in the process's current directory, XXXX the process
 * id in hexadecimal and a four-digit counter of the process). When memory is
 * refused even after the library has moved images to files, or a temporary
 * file cannot be created, sized, written or read, the call returns null:
 * no damaged page is ever handed back, the host's block is as it was, nothing
 * stays allocated and no temporary file is left. The reason is then left for
 * GetLastError:
 *   ERROR_NOT_ENOUGH_MEMORY  memory refused;
 *   ERROR_DISK_FULL          no room for a temporary file on its disk;
 *   ERROR_WRITE_FAULT        a temporary file could not be created or written;
 *   ERROR_READ_FAULT         a temporary file could not be read.
 * Every other return (a page, or null for a refused image, no saved
 * selection, a cancelled dialog) leaves GetLastError at 0 (ERROR_SUCCESS),
 * but for a nested call (ERROR_BUSY, above).
 * An operation that declines by its own rules (Crop on a blank page, a skew
 * too small to turn) is no failure: the page comes back without it.
 */
#ifndef LUMIVO_H
#define LUMIVO_H

#include <stdint.h>

#if defined(_WIN32)
#define LUMIVO_CALL __stdcall
#define LUMIVO_API
#else
#define LUMIVO_CALL
#define LUMIVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A handle of a movable global memory block holding a packed DIB (HGLOBAL). */
typedef void* LumivoDib;

/* Progress: reserved is always 0; range is 100 per operation of the run;
 * position is 100 per finished operation plus the current one's percentage;
 * name is the current operation's name. */
typedef void(LUMIVO_CALL* HostProgressProc)(uint32_t reserved, uint32_t range, uint32_t position,
                                            const char* name);

/* Ordinal 1. With showDialog non-zero the correction dialog opens; otherwise
 * the selection saved by the dialog's last OK ("Lumivo.ini" beside the
 * library) is replayed silently; a saved count above 4, the most the dialog
 * saves, is read as 4. reserved is ignored; callback may be null. */
LUMIVO_API LumivoDib LUMIVO_CALL Lumivo(LumivoDib dib, int32_t showDialog, uint32_t reserved,
                                        HostProgressProc callback);

/* Ordinal 2. Unsharp mask, auto density and descreen, without a dialog. The
 * two reserved values are ignored; callback may be null. */
LUMIVO_API LumivoDib LUMIVO_CALL LumivoUnsharpMask(LumivoDib dib, uint32_t reserved1,
                                                   uint32_t reserved2, HostProgressProc callback);

#ifdef __cplusplus
}
#endif

#endif /* LUMIVO_H */
