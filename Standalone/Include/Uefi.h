/** @file
  Root include file for UEFI drivers and applications.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PI_UEFI_H__
#define __PI_UEFI_H__

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiSpec.h>

#endif
