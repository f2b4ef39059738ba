// Decoding trace entries: the state the decoder learns from the trace (the
// CF8 latch, the UART's divisor-latch bit, the Super I/O's logical device,
// the CMOS index, the window base) and the names it gives handles and
// pointers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DryRun/Decode.h"

namespace quarn::dryrun {
namespace {

using model::Access;
using model::MemoryRead;
using model::MemoryWrite;
using model::PortRead;
using model::PortWrite;

// Wraps a service call as an access, so that it can stand in the same list as port and memory
// accesses.
Access Call(model::ServiceCall call) { return {.kind = model::AccessKind::BootService, .call = std::move(call)}; }

// A decoder over a platform where everything answers, unless a test names
// what is absent.
class DecodeTest : public ::testing::Test {
 protected:
  // Each call builds a new decoder, so latches learned in one list do not reach the next. The
  // fixture's view and names are shared by all calls in a test: a changed view_ callback applies
  // from the next call on, and names given beforehand are known.
  std::vector<std::string> Decode(const std::vector<Access>& accesses) {
    Decoder decoder(view_, names_);
    std::vector<std::string> meanings;
    for (const Access& access : accesses) {
      meanings.push_back(decoder.Meaning(access));
    }
    return meanings;
  }

  // The earlier accesses only set up state for the last one. The list must not be empty, since
  // back() needs an element.
  std::string Last(const std::vector<Access>& accesses) { return Decode(accesses).back(); }

  PlatformView view_;
  Names names_;
};

TEST_F(DecodeTest, PciDataAccessReachesTheFunctionAndRegisterTheLatchSelected) {
  // The latch value splits into bit 31 (enable), bus in bits 23:16, device in 15:11, function in
  // 10:8 and register below. 0x8000F910 has 0xF9 in bits 15:8, which is device 31 and function 1,
  // with register 0x10.
  EXPECT_EQ(Decode({PortWrite(0xCF8, 4, 0x8000F910), PortRead(0xCFC, 4, 0xFD000000)}),
            (std::vector<std::string>{"PCI address <- 0x8000F910 (0:31.1 reg 0x10)",
                                      "0:31.1 reg 0x10 -> 0xFD000000 (register window base)"}));
  // The byte lane adds to the latched dword register.
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x800000FC), PortRead(0xCFE, 1, 0x12)}), "0:0.0 reg 0xFE -> 0x12");
  // 0x04 reads as on, while 0x05 below and 0x00 in the restore test read as off, so bit 2 alone
  // does not decide it: bit 0 must be clear as well.
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x800000FC), PortRead(0xCFC, 1, 0x04)}),
            "0:0.0 reg 0xFC -> 0x04 (host bridge strict-FIFO switch on)");
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x800000FC), PortRead(0xCFC, 1, 0x05)}),
            "0:0.0 reg 0xFC -> 0x05 (host bridge strict-FIFO switch off)");
  // One dword covers two 16-bit registers. The low half 0x1010 holds the decode ranges: COM A in
  // bits 2:0 is 0, COM B in bits 6:4 is 1, parallel in bits 9:8 is 0 and floppy in bit 12 is 1.
  // The high half 0x340B has bits 0, 1, 3, 10, 12 and 13 set, one for each of the six enables
  // listed; bit 2, the parallel port, is clear and so not named.
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x8000F880), PortWrite(0xCFC, 4, 0x340B1010)}),
            "0:31.0 reg 0x80 <- 0x340B1010 (LPC I/O decode 0x1010: COM A 0x3F8, COM B 0x2F8, parallel 0x378, "
            "floppy 0x370; I/O enable 0x340B: COM A, COM B, floppy, keyboard controller 0x60/0x64, "
            "configuration ports 0x2E/0x2F and configuration ports 0x4E/0x4F)");
  // Bus and device fields of the latch.
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x80031A08), PortRead(0xCFC, 4, 0)}), "3:3.2 reg 0x08 -> 0x00000000");
  // The same address as in the first check but with bit 31 clear: the data port then reaches no
  // function, and no register is named.
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x0000F910), PortRead(0xCFC, 4, 0xFFFFFFFF)}),
            "PCI data -> 0xFFFFFFFF (configuration access off)");
  // Without a write or read of 0xCF8 in the trace the decoder says that it does not know the
  // address instead of assuming one.
  EXPECT_EQ(Last({PortRead(0xCFC, 4, 0xFFFFFFFF)}), "PCI data -> 0xFFFFFFFF (address not yet latched in this trace)");
  // The address falls inside the latch's four bytes, but only a dword access at 0xCF8 itself loads
  // the latch.
  EXPECT_EQ(Last({PortWrite(0xCFA, 2, 0x1234)}),
            "PCI address port <- 0x1234 (not a dword access at 0xCF8: the latch ignores it)");
}

TEST_F(DecodeTest, RestoringTheSavedLatchIsNamedOnlyAfterADataAccess) {
  // The first read gives the saved address. Writing it back after the data read at 0xCFC counts as
  // the restore; the same write repeated has no data access since then and is an ordinary latch
  // write.
  EXPECT_EQ(Decode({PortRead(0xCF8, 4, 0x8000F880), PortWrite(0xCF8, 4, 0x800000FC), PortRead(0xCFC, 1, 0),
                    PortWrite(0xCF8, 4, 0x8000F880), PortWrite(0xCF8, 4, 0x8000F880)}),
            (std::vector<std::string>{
                "PCI address -> 0x8000F880 (0:31.0 reg 0x80)", "PCI address <- 0x800000FC (0:0.0 reg 0xFC)",
                "0:0.0 reg 0xFC -> 0x00 (host bridge strict-FIFO switch off)",
                "PCI address <- 0x8000F880 (0:31.0 reg 0x80, restores the saved address)",
                "PCI address <- 0x8000F880 (0:31.0 reg 0x80)"}));
  // Read and written back with no data access between, so the write is not called a restore.
  EXPECT_EQ(Last({PortRead(0xCF8, 4, 0x8000F880), PortWrite(0xCF8, 4, 0x8000F880)}),
            "PCI address <- 0x8000F880 (0:31.0 reg 0x80)");
}

TEST_F(DecodeTest, AbsentPciFunctionAndSilentPortsAreNamed) {
  // Function 0 of each device is present and function 1 is not. A read of the absent function is
  // marked all ones and a write to it is marked dropped.
  view_.pciFunctionPresent = [](model::PciAddress function) { return function.function == 0; };
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x8000F910), PortRead(0xCFC, 4, 0xFFFFFFFF)}),
            "0:31.1 reg 0x10 -> 0xFFFFFFFF [no function 0:31.1: all ones]");
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x8000F910), PortWrite(0xCFC, 4, 0)}),
            "0:31.1 reg 0x10 <- 0x00000000 [no function 0:31.1: dropped]");
  // The callback for absent functions is still set, so both reasons apply to 0:31.1 at 0xCFC. The
  // silent port is the one reported.
  view_.portAnswers = [](std::uint16_t port) { return port != 0x4F && port != 0xCFC; };
  EXPECT_EQ(Last({PortWrite(0xCF8, 4, 0x8000F910), PortRead(0xCFC, 4, 0xFFFFFFFF)}),
            "0:31.1 reg 0x10 -> 0xFFFFFFFF [nothing answers: all ones]");
  // The select write to silent port 0x4F is still followed, so the later read is named under LDN
  // 3. 0xFF has the activate bit set but is not the value 0x01, which alone counts as active.
  EXPECT_EQ(Last({PortWrite(0x4E, 1, 0x07), PortWrite(0x4F, 1, 0x03), PortWrite(0x4E, 1, 0x30),
                  PortRead(0x4F, 1, 0xFF)}),
            "Super I/O LDN 3 0x30 -> 0xFF (activate bit set, byte not 0x01) [nothing answers: all ones]");
  // No index was written before, so the data access is shown at index 0x00, among the global
  // registers that need no logical device.
  EXPECT_EQ(Last({PortWrite(0x4F, 1, 0x01)}), "Super I/O 0x00 <- 0x01 (global register) [nothing answers: dropped]");
}

TEST_F(DecodeTest, UartRegistersFollowTheDivisorLatchBit) {
  // Bit 7 of LCR switches what offsets 0 and 1 mean. While it is set by 0x80 they are the divisor
  // bytes, and after 0x03 they are THR and IER again. The high byte is written first, so both
  // halves are known at the low byte and the rate can be given: 115200 / 6 = 19200. The read of
  // LCR at the start also tells the decoder the state of the bit.
  EXPECT_EQ(Decode({PortRead(0x3FB, 1, 0x00), PortWrite(0x3FB, 1, 0x80), PortWrite(0x3F9, 1, 0x00),
                    PortWrite(0x3F8, 1, 0x06), PortWrite(0x3FB, 1, 0x03), PortWrite(0x3F8, 1, 'A'),
                    PortWrite(0x3F8, 1, '\r'), PortWrite(0x3F9, 1, 0x00), PortRead(0x3F8, 1, 0x00)}),
            (std::vector<std::string>{
                "UART 0x3F8 LCR -> 0x00 (5N1)", "UART 0x3F8 LCR <- 0x80 (divisor latch access on)",
                "UART 0x3F8 DLM <- 0x00 (divisor high byte)",
                "UART 0x3F8 DLL <- 0x06 (divisor low byte: 19200 baud (divisor 6))",
                "UART 0x3F8 LCR <- 0x03 (divisor latch access off, 8N1)", "UART 0x3F8 THR <- 0x41 'A'",
                "UART 0x3F8 THR <- 0x0D '\\r'", "UART 0x3F8 IER <- 0x00 (no interrupts)",
                "UART 0x3F8 RBR -> 0x00 (receive buffer)"}));
  // Each UART has its own latch bit.
  EXPECT_EQ(Decode({PortWrite(0x3FB, 1, 0x80), PortWrite(0x2F8, 1, 0x01)}).back(),
            "UART 0x2F8 THR/DLL <- 0x01 (divisor latch state unknown)");
  // 0x83 sets the latch bit together with the 8N1 setting. Divisor bytes that are read give a rate
  // just as written ones do.
  EXPECT_EQ(Last({PortWrite(0x2FB, 1, 0x83), PortRead(0x2F9, 1, 0x00), PortRead(0x2F8, 1, 0x01)}),
            "UART 0x2F8 DLL -> 0x01 (divisor low byte: 115200 baud (divisor 1))");
  // Divisor 0 has no rate and must not be divided by.
  EXPECT_EQ(Last({PortWrite(0x2FB, 1, 0x80), PortRead(0x2F9, 1, 0x00), PortRead(0x2F8, 1, 0x00)}),
            "UART 0x2F8 DLL -> 0x00 (divisor low byte: no baud rate (divisor 0))");
  // 115200 / 7 is 16457.14, so the rate is cut to a whole number and marked "about"; exact
  // quotients carry no such word.
  EXPECT_EQ(Last({PortWrite(0x3FB, 1, 0x80), PortRead(0x3F9, 1, 0x00), PortRead(0x3F8, 1, 0x07)}),
            "UART 0x3F8 DLL -> 0x07 (divisor low byte: about 16457 baud (divisor 7))");
}

TEST_F(DecodeTest, UartStatusAndControlRegistersAreSpelledOut) {
  // Each entry is one access with its full expected text.
  struct Case {
    Access access;
    std::string meaning;
  };
  // Each access is decoded alone, without an LCR access before it. That works because offsets 2 to
  // 7 do not depend on the divisor latch bit; offsets 0 and 1 would be reported as unknown. As an
  // example of the bit fields, FCR 0xE5 is bit 0 (FIFO on), bit 2 (transmit reset), bit 5 (64
  // bytes) and bits 7:6 = 3 (trigger at 14 bytes). The last entry shows that the width is checked
  // before the register is named.
  for (const Case& c : {
           Case{PortRead(0x3FA, 1, 0xC1), "UART 0x3F8 IIR -> 0xC1 (FIFOs enabled, no interrupt pending)"},
           Case{PortRead(0x3FA, 1, 0x81), "UART 0x3F8 IIR -> 0x81 (FIFO enabled but unusable, no interrupt pending)"},
           Case{PortRead(0x3FA, 1, 0x02), "UART 0x3F8 IIR -> 0x02 (no FIFO, holding register empty interrupt pending)"},
           Case{PortWrite(0x3FA, 1, 0x00), "UART 0x3F8 FCR <- 0x00 (FIFOs off)"},
           Case{PortWrite(0x3FA, 1, 0x01), "UART 0x3F8 FCR <- 0x01 (FIFO on, 16 bytes)"},
           Case{PortWrite(0x3FA, 1, 0x07), "UART 0x3F8 FCR <- 0x07 (FIFO on, 16 bytes, receive and transmit FIFOs reset)"},
           Case{PortWrite(0x3FA, 1, 0xE5), "UART 0x3F8 FCR <- 0xE5 (FIFO on, 64 bytes, transmit FIFO reset, receive trigger 14 bytes)"},
           Case{PortRead(0x3FD, 1, 0x60), "UART 0x3F8 LSR -> 0x60 (holding register and transmitter empty)"},
           Case{PortRead(0x3FD, 1, 0x21), "UART 0x3F8 LSR -> 0x21 (holding register empty, transmitter busy, data ready)"},
           Case{PortRead(0x3FD, 1, 0x00), "UART 0x3F8 LSR -> 0x00 (transmitter busy)"},
           Case{PortWrite(0x3FC, 1, 0x00), "UART 0x3F8 MCR <- 0x00 (DTR, RTS, OUT1, OUT2 and loopback off)"},
           Case{PortWrite(0x3FC, 1, 0x0B), "UART 0x3F8 MCR <- 0x0B (DTR, RTS and OUT2 on)"},
           Case{PortRead(0x3FE, 1, 0x30), "UART 0x3F8 MSR -> 0x30 (CTS set, DSR set)"},
           Case{PortRead(0x3FE, 1, 0x20), "UART 0x3F8 MSR -> 0x20 (CTS clear, DSR set)"},
           Case{PortRead(0x3FF, 1, 0x5A), "UART 0x3F8 SCR -> 0x5A (scratch)"},
           Case{PortRead(0x3FB, 4, 0xFFFFFFFF),
                "UART 0x3F8 register 3 -> 0xFFFFFFFF (not a byte access: the UART ignores it)"},
       }) {
    EXPECT_EQ(Decode({c.access}).back(), c.meaning);
  }
}

TEST_F(DecodeTest, SuperIoDataWritesReachTheSelectedLogicalDevice) {
  // Port 0x4E holds the index and 0x4F reaches the register it selects, so a data access has a
  // meaning only through the writes before it. Index 0x07 picks the logical device for later
  // registers. The high base byte 0x03 is remembered until the low byte 0xF8 completes base 0x3F8.
  // The final read has no index write of its own: the index stays at 0x30 after a data access.
  EXPECT_EQ(Decode({PortWrite(0x4E, 1, 0x07), PortWrite(0x4F, 1, 0x03), PortWrite(0x4E, 1, 0x60),
                    PortWrite(0x4F, 1, 0x03), PortWrite(0x4E, 1, 0x61), PortWrite(0x4F, 1, 0xF8),
                    PortWrite(0x4E, 1, 0x70), PortWrite(0x4F, 1, 0x04), PortWrite(0x4E, 1, 0x30),
                    PortWrite(0x4F, 1, 0x01), PortRead(0x4F, 1, 0x01)}),
            (std::vector<std::string>{
                "Super I/O index <- 0x07 (logical device select)", "Super I/O 0x07 <- 0x03 (select logical device 3)",
                "Super I/O index <- 0x60 (I/O base high byte)", "Super I/O LDN 3 0x60 <- 0x03 (I/O base high byte)",
                "Super I/O index <- 0x61 (I/O base low byte)",
                "Super I/O LDN 3 0x61 <- 0xF8 (I/O base low byte: base 0x3F8)", "Super I/O index <- 0x70 (IRQ)",
                "Super I/O LDN 3 0x70 <- 0x04 (IRQ 4)", "Super I/O index <- 0x30 (activate)",
                "Super I/O LDN 3 0x30 <- 0x01 (activate)", "Super I/O LDN 3 0x30 -> 0x01 (active)"}));
  // 0x03 has the activate bit set, but only the byte 0x01 is called active.
  EXPECT_EQ(Last({PortWrite(0x4E, 1, 0x07), PortWrite(0x4F, 1, 0x02), PortWrite(0x4E, 1, 0x30),
                  PortRead(0x4F, 1, 0x03)}),
            "Super I/O LDN 2 0x30 -> 0x03 (activate bit set, byte not 0x01)");
  // Register 0x30 belongs to a logical device, and none was selected in this trace, so the number
  // is shown as a question mark.
  EXPECT_EQ(Last({PortWrite(0x4E, 1, 0x30), PortWrite(0x4F, 1, 0x00)}), "Super I/O LDN ? 0x30 <- 0x00 (deactivate)");
}

TEST_F(DecodeTest, CmosReadsNameTheByteAndAssembleTheLevel) {
  // The index goes to port 0x70 and the byte is read from 0x71. The selector byte is not itself
  // the divisor: 0x04 stands for divisor 6 and 0xF9 for divisor 1. The text names both the rate
  // and the divisor.
  EXPECT_EQ(Decode({PortWrite(0x70, 1, 0x6F), PortRead(0x71, 1, 0x04), PortWrite(0x70, 1, 0x6F),
                    PortRead(0x71, 1, 0xF9)}),
            (std::vector<std::string>{"CMOS index <- 0x6F (baud selector)",
                                      "CMOS 0x6F -> 0x04 (baud selector: 19200 baud (divisor 6))",
                                      "CMOS index <- 0x6F (baud selector)",
                                      "CMOS 0x6F -> 0xF9 (baud selector: 115200 baud (divisor 1))"}));
  // Offsets 0x7A to 0x7D hold the level from the low byte up. 0x40, 0x00, 0x00 and 0x80 make
  // 0x80000040, which is given at the byte that completes it.
  EXPECT_EQ(Last({PortWrite(0x70, 1, 0x7A), PortRead(0x71, 1, 0x40), PortWrite(0x70, 1, 0x7B), PortRead(0x71, 1, 0x00),
                  PortWrite(0x70, 1, 0x7C), PortRead(0x71, 1, 0x00), PortWrite(0x70, 1, 0x7D), PortRead(0x71, 1, 0x80)}),
            "CMOS 0x7D -> 0x80 (debug level bits 31:24: debug level 0x80000040)");
  // Bit 7 of the index masks NMI and is not part of the offset.
  EXPECT_EQ(Decode({PortWrite(0x70, 1, 0xEF), PortRead(0x71, 1, 0x02)}),
            (std::vector<std::string>{"CMOS index <- 0xEF (baud selector, NMI masked)",
                                      "CMOS 0x6F -> 0x02 (baud selector: 57600 baud (divisor 2))"}));
  // An offset without a known use gets its number and value and no explanation.
  EXPECT_EQ(Last({PortWrite(0x70, 1, 0x10), PortRead(0x71, 1, 0x33)}), "CMOS 0x10 -> 0x33");
}

TEST_F(DecodeTest, MirrorsAreFoundAtTheWindowBaseTheTraceRead) {
  // The value read from register 0x10 sets the window base for the accesses after it. 0xFE000000 +
  // 0xEF2770 is 0xFEEF2770, where the mirror is found. The last access has the same offset from
  // 0xFD000000, which is not the base read here, so it must stay a plain MMIO access.
  const std::vector<std::string> meanings =
      Decode({PortWrite(0xCF8, 4, 0x8000F910), PortRead(0xCFC, 4, 0xFE00000C), MemoryRead(0xFEEF2770, 4, 0xFFFFFFFF),
              MemoryWrite(0xFEEF2770, 4, 0xFFFFFC98 | 0x1010), MemoryWrite(0xFEEF2774, 4, 0x0B),
              MemoryRead(0xFDEF2770, 4, 0)});
  EXPECT_EQ(meanings[1], "0:31.1 reg 0x10 -> 0xFE00000C (register window base 0xFE000000, low byte 0x0C dropped)");
  // All ones puts 7 in both COM fields, which is 0x3E8, and 3 in the parallel field, which is
  // reserved. These are the same fields as in the PCI decode register.
  EXPECT_EQ(meanings[2],
            "window +0xEF2770 LPC decode mirror -> 0xFFFFFFFF (COM A 0x3E8, COM B 0x3E8, parallel reserved, floppy 0x370)");
  // The OR with 0x1010 changes nothing, since both bits are already set in 0xFC98. COM A is 0, COM
  // B is 1, parallel is 0 and the floppy bit is set.
  EXPECT_EQ(meanings[3],
            "window +0xEF2770 LPC decode mirror <- 0xFFFFFC98 (COM A 0x3F8, COM B 0x2F8, parallel 0x378, floppy 0x370)");
  // 0x0B has bits 0, 1 and 3 set; bit 2, the parallel port, is clear.
  EXPECT_EQ(meanings[4], "window +0xEF2774 LPC enable mirror <- 0x0000000B (COM A, COM B and floppy)");
  EXPECT_EQ(meanings[5], "MMIO 0xFDEF2770 -> 0x00000000");
  // With nothing mapped at any address, a memory write is marked dropped.
  view_.memoryMapped = [](std::uint64_t) { return false; };
  EXPECT_EQ(Last({MemoryWrite(0x1000, 4, 1)}), "MMIO 0x00001000 <- 0x00000001 [nothing mapped: dropped]");
}

TEST_F(DecodeTest, DeadLoopSignalsAndProcessorEventsAreNamed) {
  // The two dwords spell their signal in ASCII with the high byte first: 0x4C, 0x6F, 0x6F, 0x70 is
  // "Loop". The byte write of 0x70 to the same port gets no signal name although it equals the
  // last letter, because a signal is recognised as a whole dword.
  EXPECT_EQ(Decode({PortWrite(0xE8, 4, 0x4C6F6F70), PortWrite(0xE8, 4, 0x4C456E64), PortWrite(0xE8, 1, 0x70),
                    model::InterruptChange(false), model::InterruptChange(true),
                    Access{.kind = model::AccessKind::Breakpoint}, PortRead(0x80, 1, 0xFF)}),
            (std::vector<std::string>{"port 0x00E8 <- 0x4C6F6F70 (dead-loop signal 'Loop': entering the dead loop)",
                                      "port 0x00E8 <- 0x4C456E64 (dead-loop signal 'LEnd': leaving the dead loop)",
                                      "port 0x00E8 <- 0x70", "interrupts off", "interrupts on",
                                      "breakpoint (the model's debugger resumes at once)", "port 0x0080 -> 0xFF"}));
}

TEST_F(DecodeTest, RawColumnShowsKindWidthAddressAndValue) {
  // Raw needs no decoder and no trace state. The number in the mnemonic is the width in bits, and
  // the value is padded to that width, so 0x1010 in four bytes shows as 0x00001010. Port addresses
  // take four digits and memory addresses eight, with the values kept in one column. Interrupt
  // changes and service calls have neither address nor value.
  EXPECT_EQ(Decoder::Raw(PortWrite(0x3FB, 1, 0x80)), "out8  0x03FB     0x80");
  EXPECT_EQ(Decoder::Raw(PortRead(0xCFC, 4, 0xFD000000)), "in32  0x0CFC     0xFD000000");
  EXPECT_EQ(Decoder::Raw(MemoryWrite(0xFDEF2770, 4, 0x1010)), "wr32  0xFDEF2770 0x00001010");
  EXPECT_EQ(Decoder::Raw(model::InterruptChange(false)), "cli");
  EXPECT_EQ(Decoder::Raw(Call({.name = "FreePool"})), "call");
}

// Handles and pool blocks get names in the order the trace shows them, and
// an interface inside a block is named by its offset.
TEST_F(DecodeTest, BootServiceCallsNameHandlesAndPoolBlocksStably) {
  // This array plays the pool block: its address appears in a successful AllocatePool, which is
  // what gives it a name.
  alignas(8) std::array<std::uint8_t, 56> block{};
  // Not allocated in the trace, so a pointer to it has no name and is shown as a number.
  alignas(8) std::array<std::uint8_t, 56> other{};
  // A handle is just an address here, so two local variables give two distinct handles.
  int imageHandle = 0;
  int newHandle = 0;
  // A name given before decoding is used as it stands and takes no number.
  names_.NameHandle(&imageHandle, "image handle");
  const EFI_GUID ruxel = {0x98C694AF, 0x5A49, 0x4D60, {0xA9, 0x5B, 0xE0, 0x0F, 0xF1, 0xEE, 0xE8, 0x53}};
  // The order matters, because numbers are handed out as things first appear. The failed
  // AllocatePool has no pointer and yields no block. The new handle is introduced as "new
  // handle#1" when it is installed and is "handle#1" from then on. The interface at block + 16 is
  // shown as pool#1+0x10, and it keeps that name in the last call, after FreePool.
  const std::vector<std::string> meanings = Decode({
      Call({.name = "LocateProtocol", .guids = {ruxel}, .status = EFI_NOT_FOUND}),
      Call({.name = "AllocatePool", .pointer = block.data(), .size = 56, .memoryType = EfiBootServicesData}),
      Call({.name = "AllocatePool", .size = 56, .memoryType = EfiBootServicesData, .status = EFI_OUT_OF_RESOURCES,
            .injected = true}),
      Call({.name = "InstallProtocolInterface", .guids = {ruxel}, .interfaces = {block.data() + 16},
            .handle = &newHandle}),
      Call({.name = "LocateProtocol", .guids = {ruxel}, .handle = &newHandle, .pointer = block.data() + 16}),
      Call({.name = "InstallMultipleProtocolInterfaces", .guids = {model::kDebugMaskProtocolGuid},
            .interfaces = {other.data()}, .handle = &imageHandle, .status = EFI_OUT_OF_RESOURCES, .injected = true}),
      Call({.name = "FreePool", .pointer = block.data(), .size = 56}),
      Call({.name = "RaiseTPL", .tpl = TPL_HIGH_LEVEL, .previousTpl = TPL_CALLBACK}),
      Call({.name = "RestoreTPL", .tpl = TPL_CALLBACK, .previousTpl = TPL_HIGH_LEVEL}),
      Call({.name = "HandleProtocol", .guids = {ruxel}, .handle = &newHandle, .pointer = block.data() + 16}),
  });
  // The address of other differs from run to run, so its text is built with model::Hex instead of
  // being written out.
  EXPECT_EQ(meanings, (std::vector<std::string>{
                          "LocateProtocol(gQuarnRuxelInterfaceProtocolGuid) -> EFI_NOT_FOUND",
                          "AllocatePool(EfiBootServicesData, 56) -> pool#1, EFI_SUCCESS",
                          "AllocatePool(EfiBootServicesData, 56) -> EFI_OUT_OF_RESOURCES [injected fault]",
                          "InstallProtocolInterface(new handle#1, gQuarnRuxelInterfaceProtocolGuid = pool#1+0x10) "
                          "-> EFI_SUCCESS",
                          "LocateProtocol(gQuarnRuxelInterfaceProtocolGuid) -> pool#1+0x10 on handle#1, EFI_SUCCESS",
                          "InstallMultipleProtocolInterfaces(image handle, gEfiDebugMaskProtocolGuid = " +
                              model::Hex(reinterpret_cast<std::uintptr_t>(other.data())) +
                              ") -> EFI_OUT_OF_RESOURCES [injected fault]",
                          "FreePool(pool#1) -> EFI_SUCCESS",
                          "RaiseTPL(TPL_HIGH_LEVEL) -> TPL_CALLBACK (the TPL before), EFI_SUCCESS",
                          "RestoreTPL(TPL_CALLBACK) from TPL_HIGH_LEVEL, EFI_SUCCESS",
                          "HandleProtocol(handle#1, gQuarnRuxelInterfaceProtocolGuid) -> pool#1+0x10, EFI_SUCCESS",
                      }));
}

TEST(Names, PointersIntoALoadedImageAreNamedBySymbolAndTag) {
  Names names;
  // This executable's own symbols stand in for an image's.
  names.AddImage(reinterpret_cast<const void*>(&GuidName), " [load 2]");
  // A find result of 0 means that the name begins with "&". The symbol in between is left
  // unchecked, and the tag may stand anywhere in the text.
  EXPECT_EQ(names.Pointer(reinterpret_cast<const void*>(&GuidName)).find("&"), 0u);
  EXPECT_NE(names.Pointer(reinterpret_cast<const void*>(&GuidName)).find(" [load 2]"), std::string::npos);
  // Null has a fixed name for pointers and for handles, and needs no registration.
  EXPECT_EQ(names.Pointer(nullptr), "NULL");
  EXPECT_EQ(names.Handle(nullptr), "NULL");
}

TEST(Names, ANewerPoolBlockAtAFreedAddressTakesTheNewName) {
  Names names;
  alignas(8) std::array<std::uint8_t, 16> memory{};
  // Both blocks start at the same address, with 16 and then 8 bytes. Offset 4 lies in both and the
  // newer block wins; offset 12 lies beyond the newer block and is still found in the older one.
  // An implementation that forgets the older block would fail the second check.
  names.AddPoolBlock(memory.data(), 16);
  names.AddPoolBlock(memory.data(), 8);
  EXPECT_EQ(names.Pointer(memory.data() + 4), "pool#2+0x4");
  EXPECT_EQ(names.Pointer(memory.data() + 12), "pool#1+0xC");
}

TEST(Fields, EscapingKeepsPrintableBytesAndEscapesTheRest) {
  // Space to "~" stay as they are, except the backslash, which is doubled so that a literal one
  // cannot be read as the start of an escape. CR, LF and tab get their short forms, and other
  // bytes get two hex digits.
  EXPECT_EQ(EscapeBytes({'A', ' ', '~', '\r', '\n', '\t', '\\', 0x00, 0x7F, 0xFF}), "A ~\\r\\n\\t\\\\\\x00\\x7F\\xFF");
}

TEST(Fields, LineSettingsDecodeWordLengthParityAndStopBits) {
  struct Case {
    std::uint8_t lcr;
    std::string text;
  };
  // Bits 1:0 give the word length (0 is 5 bits, 3 is 8), bit 2 the stop bits, bits 5:3 the parity
  // and bit 6 the break. The long stop depends on the word length: 0x04 is 1.5 with 5 bits, 0x07
  // is 2 with 8 bits. With parity on, adding bit 4 turns odd into even, and bit 5 turns odd into
  // mark and even into space.
  for (const Case& c : {Case{0x03, "8N1"}, Case{0x00, "5N1"}, Case{0x04, "5N1.5"}, Case{0x07, "8N2"},
                        Case{0x0B, "8O1"}, Case{0x1B, "8E1"}, Case{0x2B, "8M1"}, Case{0x3B, "8S1"},
                        Case{0x43, "8N1, break"}}) {
    // The conversion to int makes a failure print the register as a number and not as a character.
    EXPECT_EQ(LineSettings(c.lcr), c.text) << int{c.lcr};
  }
}

TEST(Fields, StatusNamesCoverTheCodesAndFallBackToHex) {
  EXPECT_EQ(StatusName(EFI_SUCCESS), "EFI_SUCCESS");
  EXPECT_EQ(StatusName(EFI_OUT_OF_RESOURCES), "EFI_OUT_OF_RESOURCES");
  EXPECT_EQ(StatusName(EFI_NOT_FOUND), "EFI_NOT_FOUND");
  EXPECT_EQ(StatusName(EFI_ABORTED), "EFI_ABORTED");
  // An error code has the top bit set, and 99 is 0x63. Code 1 lacks that bit and so is no error
  // code; it falls back to hex as well, with all 16 digits.
  EXPECT_EQ(StatusName(ENCODE_ERROR(99)), "0x8000000000000063");
  EXPECT_EQ(StatusName(1), "0x0000000000000001");
}

TEST(Fields, GuidNamesForTheDriversGuidsAndTheValueOtherwise) {
  EXPECT_EQ(GuidName(model::kHobListGuid), "gEfiHobListGuid");
  EXPECT_EQ(GuidName(model::kGenericVariableGuid), "gEfiGenericVariableGuid");
  // The first three fields are printed as numbers with leading zeros and the last eight bytes in
  // array order, with the first two of them, 04 and 05, forming the fourth group.
  EXPECT_EQ(GuidName(EFI_GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}), "00000001-0002-0003-0405-060708090A0B");
}

}  // namespace
}  // namespace quarn::dryrun
