/** @file
  The Ruxel interface protocol: a fixed, data-only record of interface
  parameters for the platform's Ruxel controller.

  The record is an interface format shared with drivers built apart from
  the one that publishes it: little-endian, natural alignment, 40 bytes.
  It holds no functions. Readers find it with LocateProtocol and read its
  fields directly.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef QUARN_RUXEL_INTERFACE_PROTOCOL_H_
#define QUARN_RUXEL_INTERFACE_PROTOCOL_H_

#include <Uefi/UefiBaseType.h>

#define QUARN_RUXEL_INTERFACE_PROTOCOL_GUID \
  { 0x98C694AF, 0x5A49, 0x4D60, { 0xA9, 0x5B, 0xE0, 0x0F, 0xF1, 0xEE, 0xE8, 0x53 } }

///
/// Two 32-bit values that travel as one 8-byte unit of alignment 4.
///
typedef struct {
  UINT32    First;
  UINT32    Second;
} QUARN_RUXEL_INTERFACE_PAIR;

///
/// The published record. Every byte not named by a field is zero.
///
typedef struct {
  UINT64                        Revision;
  UINT16                        Word0;
  UINT8                         Byte0;
  UINT8                         Byte1;
  UINT8                         Byte2;
  UINT8                         Byte3;
  UINT16                        Word1;
  UINT16                        Word2;
  UINT16                        Word3;
  QUARN_RUXEL_INTERFACE_PAIR    Pair;
  UINT8                         Byte4;
  UINT8                         Byte5;
  UINT8                         Byte6;
  UINT16                        Word4;
} QUARN_RUXEL_INTERFACE_PROTOCOL;

#define QUARN_RUXEL_INTERFACE_PROTOCOL_REVISION  1

//
// The layout is fixed for every reader: check each offset and the size,
// in C and in C++ readers alike.
//
#ifdef __cplusplus
#define QUARN_RUXEL_INTERFACE_STATIC_ASSERT  static_assert
#define QUARN_RUXEL_INTERFACE_ALIGNOF        alignof
#else
#define QUARN_RUXEL_INTERFACE_STATIC_ASSERT  _Static_assert
#define QUARN_RUXEL_INTERFACE_ALIGNOF        _Alignof
#endif

#define QUARN_RUXEL_INTERFACE_OFFSET(Field) \
  __builtin_offsetof (QUARN_RUXEL_INTERFACE_PROTOCOL, Field)

QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Revision) == 0, "Revision");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Word0) == 8, "Word0");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte0) == 10, "Byte0");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte1) == 11, "Byte1");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte2) == 12, "Byte2");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte3) == 13, "Byte3");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Word1) == 14, "Word1");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Word2) == 16, "Word2");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Word3) == 18, "Word3");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Pair) == 20, "Pair");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Pair.First) == 20, "Pair.First");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Pair.Second) == 24, "Pair.Second");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte4) == 28, "Byte4");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte5) == 29, "Byte5");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Byte6) == 30, "Byte6");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_OFFSET (Word4) == 32, "Word4");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (sizeof (QUARN_RUXEL_INTERFACE_PROTOCOL) == 40, "record size");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_ALIGNOF (QUARN_RUXEL_INTERFACE_PROTOCOL) == 8, "alignment");
QUARN_RUXEL_INTERFACE_STATIC_ASSERT (QUARN_RUXEL_INTERFACE_ALIGNOF (QUARN_RUXEL_INTERFACE_PAIR) == 4, "Pair alignment");

extern EFI_GUID  gQuarnRuxelInterfaceProtocolGuid;

#endif
