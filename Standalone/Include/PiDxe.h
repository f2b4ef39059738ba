/** @file
  Root include file for DXE modules: the UEFI definitions and the PI
  hand-off block layout.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PI_DXE_H__
#define __PI_DXE_H__

#include <Uefi.h>
#include <Pi/PiHob.h>

#endif
