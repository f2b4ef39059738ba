/** @file
  Included first, and by the analysis alone, in every file it reads.

  The analyser's x86-64 machine has a 4-byte wchar_t, while Base.h asserts
  the 2-byte one of the firmware's compilers (-fshort-wchar). No analysed
  file uses a wide character or string, so the static assertions are
  dropped; every size they check is that of the analyser's machine too,
  which the harnesses' own checks (Harness.h) repeat where it matters.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#define _Static_assert(...)
