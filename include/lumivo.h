/* Lumivo: image auto-correction for scanned pages.
 *
 * A host passes one page as a packed DIB (a 40-byte BITMAPINFOHEADER, its
 * colour table and its uncompressed rows, bottom row first; any other
 * biCompression than BI_RGB is refused with null) in a movable global
 * memory block, and receives a corrected copy in a new block that it
 * then owns and frees with GlobalFree, or null when nothing was produced. The
 * host's own block is only lent for the call: it is still allocated, at the
 * same handle and with the same pixels, when the call returns.
 * docs/HOST_GUIDE.md is the whole contract; this header is its summary.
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
 * stays allocated and no temporary file is left.
 *
 * Every null has its reason in GetLastError, read right after the call (the
 * LUMIVO_ERROR_ codes below, which are the Win32 codes of the same names); a
 * page comes back with GetLastError 0 (ERROR_SUCCESS). An operation that
 * declines by its own rules (Crop on a blank page, a skew too small to turn)
 * is no failure: the page comes back without it.
 *
 * Message boxes. A call on an image type other than 24-bit colour or 8-bit
 * grey shows "Cannot support this image type", and a crop whose new page
 * cannot be made shows "Create poDstImg error", each waiting for OK, in a
 * silent call too. A host that must never block (a batch, a service) writes
 *     [Options]
 *     Quiet=1
 * into "Lumivo.ini" beside the library: no call then shows a message box, and
 * the reason is only in GetLastError. The dialog of Lumivo(dib, 1, ...) still
 * opens when asked for.
 */
#ifndef LUMIVO_H
#define LUMIVO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define LUMIVO_CALL __stdcall
#define LUMIVO_API
#else
#define LUMIVO_CALL
#define LUMIVO_API __attribute__((visibility("default")))
#endif

/* The reasons for a null result, as GetLastError gives them:
 *   INVALID_HANDLE       dib is null, no global memory block, or a block of no
 *                        bytes (discarded);
 *   INVALID_DATA         no packed DIB the library reads: a header not of 40
 *                        bytes, a bit count with no image type, a width or
 *                        height not positive (a top-down DIB), compressed rows
 *                        (RLE), more colours than the bit count has, or a block
 *                        shorter than its header says;
 *   NOT_SUPPORTED        a readable image of a type that is not corrected: 1-,
 *                        4-, 15-, 16- or 32-bit, or 8-bit whose colours are not
 *                        the 256-entry grey ramp;
 *   NOT_FOUND            a silent Lumivo call with no saved selection
 *                        ("TotalOperations" missing or 0);
 *   CANCELLED            the user cancelled the dialog;
 *   BUSY                 a call nested in a call on the same thread;
 *   NOT_ENOUGH_MEMORY    memory refused, even after moving images to files;
 *   DISK_FULL            no room for a temporary file on its disk;
 *   WRITE_FAULT          a temporary file could not be created or written;
 *   READ_FAULT           a temporary file could not be read;
 *   CALL_NOT_IMPLEMENTED the dialog, on a system without windows (Linux);
 *   GEN_FAILURE          the window classes could not be registered or the
 *                        dialog not created, and the system gave no code (when
 *                        it gives one, that code is the reason);
 *   INTERNAL_ERROR       an unexpected fault inside the library.
 * A storage failure is the reason before any other. */
#define LUMIVO_ERROR_SUCCESS 0u
#define LUMIVO_ERROR_INVALID_HANDLE 6u
#define LUMIVO_ERROR_NOT_ENOUGH_MEMORY 8u
#define LUMIVO_ERROR_INVALID_DATA 13u
#define LUMIVO_ERROR_WRITE_FAULT 29u
#define LUMIVO_ERROR_READ_FAULT 30u
#define LUMIVO_ERROR_GEN_FAILURE 31u
#define LUMIVO_ERROR_NOT_SUPPORTED 50u
#define LUMIVO_ERROR_DISK_FULL 112u
#define LUMIVO_ERROR_CALL_NOT_IMPLEMENTED 120u
#define LUMIVO_ERROR_BUSY 170u
#define LUMIVO_ERROR_NOT_FOUND 1168u
#define LUMIVO_ERROR_CANCELLED 1223u
#define LUMIVO_ERROR_INTERNAL_ERROR 1359u

#ifdef __cplusplus
extern "C" {
#endif

/* A handle of a movable global memory block holding a packed DIB (HGLOBAL). */
typedef void* LumivoDib;

/* Progress: reserved is always 0; range is 100 per operation of the run;
 * position is 100 per finished operation plus the current one's percentage;
 * name is the current operation's name. Called on the calling thread, from
 * inside the call. */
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

#if !defined(_WIN32)
/* Linux: the system's part is played by liblumivo_platform.so, which the
 * library links; a host makes the blocks it lends, reads and frees the blocks
 * it receives and reads the reason of a null through it, by these names (link
 * -llumivo_platform, or let liblumivo.so bring it). */
#ifndef GMEM_MOVEABLE
#define GMEM_MOVEABLE 0x0002
#endif
#ifndef GMEM_ZEROINIT
#define GMEM_ZEROINIT 0x0040
#endif
void* GlobalAlloc(unsigned int flags, size_t bytes);
void* GlobalLock(void* block);
int GlobalUnlock(void* block);
void* GlobalFree(void* block);
size_t GlobalSize(void* block);
uint32_t GetLastError(void);
void SetLastError(uint32_t code);
#endif

#ifdef __cplusplus
}
#endif

#endif /* LUMIVO_H */
