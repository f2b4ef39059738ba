/** @file
  Root include file for modules of any type: the fixed-width base types, the
  status codes shared by every module type, and the helper macros that the
  modules and libraries of this package rely on.

  Written for the x86-64 processor binding only. EFIAPI is the Microsoft x64
  calling convention on every toolchain this layer supports, so that host
  builds call the module code with the same convention the firmware uses.

  Copyright (c) 2026, Quarn Firmware. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/

#ifndef __BASE_H__
#define __BASE_H__

//
// Processor binding: x86-64, LP64 on the host and LLP64 on the firmware
// target. Only types whose width is the same under both are used.
//
typedef unsigned long long  UINT64;
typedef long long           INT64;
typedef unsigned int        UINT32;
typedef int                 INT32;
typedef unsigned short      UINT16;
typedef short               INT16;
typedef unsigned char       BOOLEAN;
typedef unsigned char       UINT8;
typedef signed char         INT8;
typedef char                CHAR8;
typedef unsigned short      CHAR16;
typedef UINT64              UINTN;
typedef INT64               INTN;

#define VOID      void
#define CONST     const
#define STATIC    static
#define IN
#define OUT
#define OPTIONAL

#define TRUE   ((BOOLEAN)(1==1))
#define FALSE  ((BOOLEAN)(0==1))

#ifndef NULL
  #define NULL  ((VOID *) 0)
#endif

#define MAX_BIT      0x8000000000000000ULL
#define MAX_UINTN    ((UINTN)0xFFFFFFFFFFFFFFFFULL)
#define MAX_UINT8    ((UINT8)0xFF)
#define MAX_UINT16   ((UINT16)0xFFFF)
#define MAX_UINT32   ((UINT32)0xFFFFFFFF)
#define MAX_UINT64   ((UINT64)0xFFFFFFFFFFFFFFFFULL)

#define BIT0   0x00000001
#define BIT1   0x00000002
#define BIT2   0x00000004
#define BIT3   0x00000008
#define BIT4   0x00000010
#define BIT5   0x00000020
#define BIT6   0x00000040
#define BIT7   0x00000080
#define BIT31  0x80000000
#define BIT63  0x8000000000000000ULL

//
// The firmware calling convention. On the firmware target this is already
// the default; on the host it makes every EFIAPI function and function
// pointer use the same convention, so a missing EFIAPI does not compile.
//
#define EFIAPI  __attribute__((ms_abi))

//
// Storage that the linker may drop when nothing references it.
//
#define GLOBAL_REMOVE_IF_UNREFERENCED

#ifdef __cplusplus
  #define STATIC_ASSERT  static_assert
#else
  #define STATIC_ASSERT  _Static_assert
#endif

#define OFFSET_OF(TYPE, Field)  ((UINTN) __builtin_offsetof(TYPE, Field))

#define ARRAY_SIZE(Array)  (sizeof (Array) / sizeof ((Array)[0]))

/**
  Return the address of the record that contains Field at Record.
**/
#define BASE_CR(Record, TYPE, Field) \
  ((TYPE *) ((CHAR8 *) (Record) - OFFSET_OF (TYPE, Field)))

#define SIGNATURE_16(A, B)  ((A) | ((B) << 8))
#define SIGNATURE_32(A, B, C, D) \
  (SIGNATURE_16 (A, B) | (SIGNATURE_16 (C, D) << 16))
#define SIGNATURE_64(A, B, C, D, E, F, G, H) \
  (SIGNATURE_32 (A, B, C, D) | ((UINT64) (SIGNATURE_32 (E, F, G, H)) << 32))

//
// Variable argument lists in the firmware calling convention. Arguments
// occupy one 8-byte slot each; types narrower than a slot are read as a
// whole slot and narrowed, as the convention passes them.
//
typedef __builtin_ms_va_list  VA_LIST;

#define VA_START(Marker, Parameter)  __builtin_ms_va_start (Marker, Parameter)
#define VA_ARG(Marker, TYPE) \
  ((sizeof (TYPE) < sizeof (UINTN)) \
     ? (TYPE) (__builtin_va_arg (Marker, UINTN)) \
     : (TYPE) (__builtin_va_arg (Marker, TYPE)))
#define VA_END(Marker)  __builtin_ms_va_end (Marker)

//
// Argument lists built in memory: one UINTN slot per argument of up to
// eight bytes, a wider argument in as many slots as it needs. BASE_ARG
// reads (or, as an lvalue, writes) the next argument and moves past it.
//
typedef UINTN  *BASE_LIST;

#define _BASE_INT_SIZE_OF(TYPE)  ((sizeof (TYPE) + sizeof (UINTN) - 1) / sizeof (UINTN))

#define BASE_ARG(Marker, TYPE) \
  (*(TYPE *) ((Marker += _BASE_INT_SIZE_OF (TYPE)) - _BASE_INT_SIZE_OF (TYPE)))

//
// 128-bit identifier in the UEFI layout.
//
typedef struct {
  UINT32    Data1;
  UINT16    Data2;
  UINT16    Data3;
  UINT8     Data4[8];
} GUID;

typedef UINT64 PHYSICAL_ADDRESS;

//
// Status codes common to all module types. The top bit marks an error;
// bit 62 marks codes reserved for OEMs, none of which are used here.
//
typedef UINTN RETURN_STATUS;

#define ENCODE_ERROR(StatusCode)    ((RETURN_STATUS) (MAX_BIT | (StatusCode)))
#define ENCODE_WARNING(StatusCode)  ((RETURN_STATUS) (StatusCode))
#define RETURN_ERROR(StatusCode)    (((INTN) (RETURN_STATUS) (StatusCode)) < 0)

#define RETURN_SUCCESS               ((RETURN_STATUS) 0)
#define RETURN_LOAD_ERROR            ENCODE_ERROR (1)
#define RETURN_INVALID_PARAMETER     ENCODE_ERROR (2)
#define RETURN_UNSUPPORTED           ENCODE_ERROR (3)
#define RETURN_BAD_BUFFER_SIZE       ENCODE_ERROR (4)
#define RETURN_BUFFER_TOO_SMALL      ENCODE_ERROR (5)
#define RETURN_NOT_READY             ENCODE_ERROR (6)
#define RETURN_DEVICE_ERROR          ENCODE_ERROR (7)
#define RETURN_WRITE_PROTECTED       ENCODE_ERROR (8)
#define RETURN_OUT_OF_RESOURCES      ENCODE_ERROR (9)
#define RETURN_VOLUME_CORRUPTED      ENCODE_ERROR (10)
#define RETURN_VOLUME_FULL           ENCODE_ERROR (11)
#define RETURN_NO_MEDIA              ENCODE_ERROR (12)
#define RETURN_MEDIA_CHANGED         ENCODE_ERROR (13)
#define RETURN_NOT_FOUND             ENCODE_ERROR (14)
#define RETURN_ACCESS_DENIED         ENCODE_ERROR (15)
#define RETURN_NO_RESPONSE           ENCODE_ERROR (16)
#define RETURN_NO_MAPPING            ENCODE_ERROR (17)
#define RETURN_TIMEOUT               ENCODE_ERROR (18)
#define RETURN_NOT_STARTED           ENCODE_ERROR (19)
#define RETURN_ALREADY_STARTED       ENCODE_ERROR (20)
#define RETURN_ABORTED               ENCODE_ERROR (21)
#define RETURN_ICMP_ERROR            ENCODE_ERROR (22)
#define RETURN_TFTP_ERROR            ENCODE_ERROR (23)
#define RETURN_PROTOCOL_ERROR        ENCODE_ERROR (24)
#define RETURN_INCOMPATIBLE_VERSION  ENCODE_ERROR (25)
#define RETURN_SECURITY_VIOLATION    ENCODE_ERROR (26)
#define RETURN_CRC_ERROR             ENCODE_ERROR (27)
#define RETURN_END_OF_MEDIA          ENCODE_ERROR (28)
#define RETURN_END_OF_FILE           ENCODE_ERROR (31)
#define RETURN_INVALID_LANGUAGE      ENCODE_ERROR (32)
#define RETURN_COMPROMISED_DATA      ENCODE_ERROR (33)
#define RETURN_IP_ADDRESS_CONFLICT   ENCODE_ERROR (34)
#define RETURN_HTTP_ERROR            ENCODE_ERROR (35)

#define RETURN_WARN_UNKNOWN_GLYPH     ENCODE_WARNING (1)
#define RETURN_WARN_DELETE_FAILURE    ENCODE_WARNING (2)
#define RETURN_WARN_WRITE_FAILURE     ENCODE_WARNING (3)
#define RETURN_WARN_BUFFER_TOO_SMALL  ENCODE_WARNING (4)
#define RETURN_WARN_STALE_DATA        ENCODE_WARNING (5)
#define RETURN_WARN_FILE_SYSTEM       ENCODE_WARNING (6)
#define RETURN_WARN_RESET_REQUIRED    ENCODE_WARNING (7)

#endif
