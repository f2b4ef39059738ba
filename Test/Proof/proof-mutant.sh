#!/usr/bin/env bash
# Copies one module's folder into WORK with one known fault put into it,
# for a negative proof test: the proof must fail on the copy. Each change
# replaces text that must stand exactly once in the file, so a fault that
# no longer applies fails here, and is never taken for one the proof
# misses.
#
#   proof-mutant.sh FAULT SOURCE_ROOT WORK
#
# Prints the file it changed; WORK/<file> is the copy to analyse.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
fault=$1 root=$2 work=$3

# Each fault: the module folder, the file, then pairs of (text, its
# replacement).
case $fault in
  record-overrun)
    # A write one byte past the record, at the end of the pool block.
    folder=Feature/QuarnRuxelInterfaceDxe file=QuarnRuxelInterfaceDxe.c
    edits=('  Protocol->Word4    = 0;' '  Protocol->Word4    = 0;
  ((UINT8 *)Protocol)[sizeof (*Protocol)] = 0;')
    ;;
  double-free)
    # The failed install's record freed twice.
    folder=Feature/QuarnRuxelInterfaceDxe file=QuarnRuxelInterfaceDxe.c
    edits=('    FreePool (Private);' '    FreePool (Private);
    FreePool (Private);')
    ;;
  pool-read-before-write)
    # The record taken from the pool unzeroed and its handle not stored:
    # the install reads a handle that was never written.
    folder=Feature/QuarnRuxelInterfaceDxe file=QuarnRuxelInterfaceDxe.c
    edits=('AllocateZeroPool (sizeof' 'AllocatePool (sizeof' '  Private->Handle    = NULL;
' '')
    ;;
  assert-buffer-overrun)
    # A write past the assertion report's buffer, after the format.
    folder=Library/DebugLib file=DebugLib.c
    edits=('FileName, LineNumber, Description);' 'FileName, LineNumber, Description);
  Buffer[sizeof (Buffer)] = 0;')
    ;;
  print-length-overrun)
    # A DEBUG message written with a length past its buffer.
    folder=Library/DebugLib file=DebugLib.c
    edits=('  }

  SerialPortWrite ((UINT8 *)Buffer, Length);' '  }

  SerialPortWrite ((UINT8 *)Buffer, sizeof (Buffer) + 1);')
    ;;
  assert-length-uninitialized)
    # The assertion report written two bytes longer than its text: the
    # serial port reads a byte of the buffer that was never written.
    folder=Library/DebugLib file=DebugLib.c
    edits=('Description);
  SerialPortWrite ((UINT8 *)Buffer, Length);' 'Description);
  SerialPortWrite ((UINT8 *)Buffer, Length + 2);')
    ;;
  mask-null-store)
    # GetDebugMask without its test of the caller's pointer.
    folder=Library/DebugPrintErrorLevelLib file=DebugPrintErrorLevelLib.c
    edits=('  if (CurrentDebugMask == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  *CurrentDebugMask' '  *CurrentDebugMask')
    ;;
  mirror-misaligned)
    # The decode mirror one byte off its 32-bit register.
    folder=Library/PlatformHookLib file=PlatformHookLib.c
    edits=('PRIVATE_WINDOW_LPC_DECODE_MIRROR  0x00EF2770' 'PRIVATE_WINDOW_LPC_DECODE_MIRROR  0x00EF2771')
    ;;
  dead-loop-port)
    # The dead loop's signal sent to a port that is no 32-bit port.
    folder=Library/DebugSupportLib file=DebugSupportLib.c
    edits=('DEAD_LOOP_SIGNAL_PORT  0xE8' 'DEAD_LOOP_SIGNAL_PORT  0xEA')
    ;;
  level-hob-length)
    # The HOB walk without its test that a level HOB is long enough for its
    # GUID and mask.
    folder=Library/DebugPrintErrorLevelLib file=DebugPrintErrorLevelLib.c
    edits=('(HobLength >= LEVEL_HOB_MINIMUM_LENGTH) &&' '')
    ;;
  write-result-uninitialized)
    # SerialPortWrite returning a local it never set.
    folder=Library/SerialPortLib file=SerialPortLib.c
    edits=('  Result = NumberOfBytes;
' '')
    ;;
  setting-unlisted)
    # A setting that SerialPortLib reads left out of the list of accepted
    # settings: the proof would take it at the block's value only.
    folder=Feature/QuarnRuxelInterfaceDxe file=QuarnRuxelSettings.h
    edits=('  Any (PcdSerialLineControl) \
' '')
    ;;
  installed-local)
    # The address of the entry's local pointer installed as the interface,
    # in place of the pointer itself: the handle database keeps an address
    # that dies when the entry returns.
    folder=Feature/QuarnRuxelInterfaceDxe file=QuarnRuxelInterfaceDxe.c
    edits=('EFI_NATIVE_INTERFACE, Interface);' 'EFI_NATIVE_INTERFACE, &Interface);')
    ;;
  stride-shift)
    # The register stride taken as a shift: harmless at the shipped stride
    # of 1, and a port past the I/O space at the large strides a block may
    # set.
    folder=Library/SerialPortLib file=SerialPortLib.c
    edits=('  return IoRead8 (Base + (Offset * PcdGet32 (PcdSerialRegisterStride)));' '  return IoRead8 (Base + (Offset << PcdGet32 (PcdSerialRegisterStride)));')
    ;;
  fifo-size-shift)
    # The extended FIFO size taken as a power of two: only a block that
    # selects the 64-byte FIFO reaches it, and a size of 64 or more shifts
    # past the width.
    folder=Library/SerialPortLib file=SerialPortLib.c
    edits=('    FifoSize = PcdGet32 (PcdSerialExtendedTxFifoSize);' '    FifoSize = (UINTN)1 << PcdGet32 (PcdSerialExtendedTxFifoSize);')
    ;;
  mask-shift)
    # The assertion bit tested with the property mask shifted to the top of
    # an int: a mask with bit 7 set, which no shipped block has, overflows.
    folder=Library/DebugLib file=DebugLib.c
    edits=('  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0);' '  return (BOOLEAN)(((PcdGet8 (PcdDebugPropertyMask) << 24) & (DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED << 24)) != 0);')
    ;;
  *)
    echo "proof-mutant: no fault '$fault'" >&2
    exit 2
    ;;
esac

rm -rf "$work"
mkdir -p "$work"
cp -R "$root/$folder/." "$work/"
text=$(<"$work/$file")
for ((i = 0; i < ${#edits[@]}; i += 2)); do
  find=${edits[i]} replace=${edits[i + 1]}
  rest=${text#*"$find"}
  if [ "$rest" = "$text" ]; then
    echo "proof-mutant: $fault: $folder/$file has no '$find' to change" >&2
    exit 1
  fi
  case $rest in
    *"$find"*)
      echo "proof-mutant: $fault: $folder/$file has '$find' more than once" >&2
      exit 1
      ;;
  esac
  text=${text/"$find"/"$replace"}
done
printf '%s\n' "$text" >"$work/$file"
echo "proof-mutant: $fault: $folder/$file changed in $work/$file"
