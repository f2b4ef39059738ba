/** @file
  Access to build-time settings. Each module's generated AutoGen.h defines,
  for every setting, _PCD_VALUE_<Name> and the _PCD_GET_MODE_<size>_<Name>
  form that these macros name.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __PCD_LIB_H__
#define __PCD_LIB_H__

#define FixedPcdGet8(TokenName)     _PCD_VALUE_##TokenName
#define FixedPcdGet16(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGet32(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGet64(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGetBool(TokenName)  _PCD_VALUE_##TokenName
#define FixedPcdGetPtr(TokenName)   ((VOID *) _PCD_VALUE_##TokenName)

#define PcdGet8(TokenName)     _PCD_GET_MODE_8_##TokenName
#define PcdGet16(TokenName)    _PCD_GET_MODE_16_##TokenName
#define PcdGet32(TokenName)    _PCD_GET_MODE_32_##TokenName
#define PcdGet64(TokenName)    _PCD_GET_MODE_64_##TokenName
#define PcdGetBool(TokenName)  _PCD_GET_MODE_BOOL_##TokenName
#define PcdGetPtr(TokenName)   _PCD_GET_MODE_PTR_##TokenName

#define FeaturePcdGet(TokenName)  _PCD_GET_MODE_BOOL_##TokenName

#endif
