/* The C interface of the BMPChecker module (ZIDUVIDEZUDIZADUV.dll on Windows,
 * ZIDUVIDEZUDIZADUV.so elsewhere): its one function, the 16-bit path unit it
 * takes, its two results and its calling convention. Valid C99 and C++; see
 * "Calling BMPChecker" in docs/targets.md. */
#ifndef QUARVEL_BMPCHECKER_H
#define QUARVEL_BMPCHECKER_H

#include <stdint.h>

/* The module is built with the compiler's default convention, __cdecl, and
 * exported undecorated by its module-definition file (BMPChecker @1). Only
 * 32-bit x86 has other conventions; elsewhere the keyword changes nothing. */
#if defined(_WIN32)
#define BMPCHECKER_CALL __cdecl
#else
#define BMPCHECKER_CALL
#endif

/* One UTF-16 code unit. In C++ it is char16_t (pass u"..." strings); in C,
 * uint16_t, the same 16 unsigned bits (on Windows also wchar_t, so L"..."
 * strings pass unchanged). */
#ifdef __cplusplus
typedef char16_t BMPCheckerChar;
#else
typedef uint16_t BMPCheckerChar;
#endif

/* What BMPChecker returns. */
enum {
  /* The input was not read: it could not be opened, is not a BMP file, or
   * has headers the reader refuses. The output was neither created nor
   * changed. */
  BMPCHECKER_INPUT_NOT_READ = 1,
  /* The input was read and painted and a write of the output attempted.
   * Not a promise of success: a null, unwritable or full output also gives
   * this result, so check the output file. */
  BMPCHECKER_WRITE_ATTEMPTED = 999
};

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the BMP file `inputPath`, paints the checker pattern over it (blue
 * and green cleared inside 21 x 21 squares on a 40-pixel grid) and writes it
 * to `outputPath` at the same colour depth. Both paths are zero-terminated
 * strings of UTF-16 units, or null; neither is kept after the call. Calls on
 * different threads share nothing. */
int32_t BMPCHECKER_CALL BMPChecker(const BMPCheckerChar* inputPath,
                                   const BMPCheckerChar* outputPath);

#ifdef __cplusplus
}
#endif

#endif /* QUARVEL_BMPCHECKER_H */
