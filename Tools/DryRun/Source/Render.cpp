// Text and JSON renderings of a dry-run report.
#include "DryRun/Render.h"

#include <cstdio>
#include <sstream>

#include "DryRun/Decode.h"

namespace quarn::dryrun {

namespace {

// Callers choose the digit count to suit the field: two for a byte, eight for a 32-bit register,
// sixteen for a status.
std::string Hex(std::uint64_t value, int digits) { return HexDigits(value, digits); }

// Text that reaches the width still gets one space, so the next column cannot run into it. With
// width 14, "LDN 2" is filled up with nine spaces, while a text of 14 characters becomes 15 long
// and shifts its row by one.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + ' ' : text + std::string(width - text.size(), ' ');
}

std::string PhaseHeading(const Phase& phase) {
  std::string text = "load " + std::to_string(phase.load) + ": " + phase.title;
  // A stretch of entry glue has no function, so its heading ends after the title. The status is
  // looked at only inside this branch and would not be printed without a function name.
  if (!phase.function.empty()) {
    text += "; " + phase.function + "()";
    if (phase.status) {
      text += " returned " + StatusName(*phase.status);
    }
  }
  return text;
}

// Hex dump rows of 16 bytes: "+0x00  01 00 ...".
std::vector<std::string> HexRows(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> rows;
  // Twenty bytes give two rows, one at offset 0 with 16 bytes and one at offset 16 with the last
  // four. Empty input gives no rows.
  for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
    std::string row = "+" + Hex(offset, 2) + " ";
    for (std::size_t i = offset; i < bytes.size() && i < offset + 16; ++i) {
      // Room for a space, two hex digits and the terminating null; a byte needs no more than that.
      char text[4];
      std::snprintf(text, sizeof text, " %02X", bytes[i]);
      row += text;
    }
    rows.push_back(row);
  }
  return rows;
}

// The escaped text, cut after each line feed so it reads line by line.
std::vector<std::string> EscapedLines(const std::vector<std::uint8_t>& bytes) {
  // Starting with one empty line keeps lines.back() valid for the first byte.
  std::vector<std::string> lines(1);
  for (const std::uint8_t byte : bytes) {
    lines.back() += EscapeByte(byte);
    // The escaped line feed has already been appended, so it stays visible at the end of the line
    // it finishes.
    if (byte == '\n') {
      lines.emplace_back();
    }
  }
  // A line feed at the very end opens a line that nothing follows, and empty input leaves the
  // initial line unused. Both are dropped: "a\n" gives one line, "a\nb" gives two, and no bytes
  // give none.
  if (lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

std::string MaskText(const LoadResult& load) {
  return Hex(load.debugMask, 8) + (load.maskSettled ? ", settled" : ", not settled yet");
}

// ---- JSON

class Json {
 public:
  // Returns what has been written so far. Nothing checks that the brackets are balanced, so the
  // caller must have matched each Begin call with its End call.
  std::string Take() { return out_.str(); }

  void BeginObject() { Open('{'); }
  // An object on one line, so that a changed entry is one changed line.
  void BeginInlineObject() {
    Open('{');
    // Open has already pushed the new level, so this is the depth of the object itself and at
    // least 1, which leaves 0 free to mean none. Only one depth is remembered, so a second
    // one-line object must not be opened inside the first.
    inline_ = first_.size();
  }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }

  // A key and its value count as one element: the comma and line break are written here, and
  // afterKey_ tells the next Separate to write nothing. A value, a Null or an opening bracket has
  // to follow.
  void Key(std::string_view key) {
    Separate();
    String(key);
    out_ << ": ";
    afterKey_ = true;
  }
  void Value(std::string_view text) {
    Separate();
    String(text);
  }
  void Value(std::uint64_t number) {
    Separate();
    out_ << number;
  }
  void Value(bool flag) {
    Separate();
    out_ << (flag ? "true" : "false");
  }
  void Null() {
    Separate();
    out_ << "null";
  }
  // T has to select one Value overload clearly. A plain unsigned converts equally well to
  // std::uint64_t and to bool, which is ambiguous, so such numbers are cast to std::uint64_t by
  // the caller.
  template <typename T>
  void Field(std::string_view key, const T& value) {
    Key(key);
    Value(value);
  }
  // Without this overload a C string would reach Value(bool), because the built-in conversion from
  // pointer to bool is preferred to constructing a string_view, and the output would read true.
  void Field(std::string_view key, const char* value) { Field(key, std::string_view(value)); }
  void Field(std::string_view key, const std::string& value) { Field(key, std::string_view(value)); }

 private:
  void Open(char bracket) {
    // Separate runs before the new level is pushed, so the bracket is placed as an element of the
    // enclosing level, with that level's comma and indentation.
    Separate();
    out_ << bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    // Both facts describe the level being closed, so they are read before the pop. The line break
    // comes after it, which indents the closing bracket like the line that opened it. An empty
    // container closes at once, as in "[]".
    const bool empty = first_.back();
    const bool wasInline = inline_ == first_.size();
    first_.pop_back();
    if (wasInline) {
      // Elements that follow the one-line object go back to a line each.
      inline_ = 0;
    } else if (!empty) {
      Newline();
    }
    out_ << bracket;
  }
  // Runs before each key, value and opening bracket and decides on the comma and the white space
  // in front of it.
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    // The outermost value has no enclosing level, so nothing precedes it.
    if (first_.empty()) {
      return;
    }
    if (!first_.back()) {
      out_ << ',';
    }
    // The flag is saved because the next line clears it. In a one-line object the first key
    // directly follows the brace and later ones get a space after the comma, as in {"n": 1,
    // "kind": ...}.
    const bool first = first_.back();
    first_.back() = false;
    if (inline_ == 0) {
      Newline();
    } else if (!first) {
      out_ << ' ';
    }
  }
  // Two spaces for each open level, so an element inside three open brackets is indented by six.
  void Newline() { out_ << '\n' << std::string(2 * first_.size(), ' '); }
  void String(std::string_view text) {
    out_ << '"';
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ << '\\' << c;
      } else if (byte < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
        out_ << escaped;
      } else {
        out_ << c;
      }
    }
    out_ << '"';
  }

  std::ostringstream out_;
  // One flag for each open bracket, true until its first element is written. The size is the
  // current nesting depth.
  std::vector<bool> first_;
  std::size_t inline_ = 0;  // depth of the open one-line object, 0 for none
  bool afterKey_ = false;
};

// The settings become members in vector order, with their names as keys. Names within one list
// must therefore differ, or the object would hold the same key twice.
void JsonSettings(Json& json, std::string_view key, const std::vector<Setting>& settings) {
  json.Key(key);
  json.BeginObject();
  for (const Setting& setting : settings) {
    json.Field(setting.name, setting.value);
  }
  json.EndObject();
}

void JsonAccess(Json& json, const TraceLine& line) {
  const model::Access& access = line.access;
  json.BeginInlineObject();
  json.Field("n", static_cast<std::uint64_t>(line.number));
  json.Field("kind", model::ToString(access.kind));
  switch (access.kind) {
    case model::AccessKind::IoRead:
    case model::AccessKind::IoWrite:
    case model::AccessKind::MmioRead:
    case model::AccessKind::MmioWrite:
      // Port addresses are shown with four digits and memory-mapped ones with eight.
      json.Field("address", Hex(access.address, access.kind == model::AccessKind::IoRead ||
                                                        access.kind == model::AccessKind::IoWrite
                                                    ? 4
                                                    : 8));
      json.Field("width", static_cast<std::uint64_t>(access.width));
      // Two digits for each unit of width: width 1 prints two digits and width 4 prints eight, so
      // leading zeros show the size of the access.
      json.Field("value", Hex(access.value, access.width * 2));
      break;
    case model::AccessKind::BootService:
      json.Field("service", access.call.name);
      json.Field("status", StatusName(access.call.status));
      json.Field("injected", access.call.injected);
      break;
    // Other kinds carry only the fields common to all entries: n, kind, raw and meaning.
    default:
      break;
  }
  json.Field("raw", line.raw);
  json.Field("meaning", line.meaning);
  json.EndObject();
}

}  // namespace

std::string RenderText(const Report& report) {
  std::ostringstream out;
  out << "Dry run of the QuarnRuxelInterface start-up\n\nSettings\n";
  for (const Setting& setting : report.settings) {
    out << "  " << Padded(setting.name, 34) << setting.value << '\n';
  }
  out << "\nTrace (accesses and boot-service calls, numbered, by start-up phase)\n";
  for (const Phase& phase : report.phases) {
    out << "\n  == " << PhaseHeading(phase) << '\n';
    if (phase.lines.empty()) {
      out << "         (no access and no boot-service call)\n";
    }
    for (const TraceLine& line : phase.lines) {
      char number[16];
      // Numbers are right-aligned in six columns, which keeps the raw column straight up to entry
      // 999999.
      std::snprintf(number, sizeof number, "%6zu", line.number);
      out << number << "  " << Padded(line.raw, 29) << line.meaning << '\n';
    }
  }
  out << "\nFinal state\n  UARTs\n";
  // An empty list is stated in words, here and for the Super I/O and chipset below, so that a
  // missing device cannot be mistaken for lost output.
  if (report.uarts.empty()) {
    out << "    none\n";
  }
  for (const UartState& uart : report.uarts) {
    out << "    " << Padded("UART " + model::Hex(uart.base), 14) << uart.summary << '\n';
  }
  out << "  Super I/O logical devices\n";
  if (report.superIo.empty()) {
    out << "    no Super I/O\n";
  }
  for (const SioDeviceState& device : report.superIo) {
    out << "    " << Padded("LDN " + std::to_string(device.ldn), 14) << device.summary << '\n';
  }
  out << "  Chipset\n";
  if (report.chipset.empty()) {
    out << "    no PCI configuration space\n";
  }
  for (const RegisterState& reg : report.chipset) {
    out << "    " << Padded(reg.name, 38) << Hex(reg.value, 8) << ": " << reg.summary << '\n';
  }
  out << "  Installed protocols\n";
  for (const ProtocolState& protocol : report.protocols) {
    out << "    " << protocol.handle << ": " << protocol.guid << " = " << protocol.interface << '\n';
    for (const std::string& field : protocol.fields) {
      out << "        " << field << '\n';
    }
    // The record is empty when the interface contents were not copied, and the dump is then left
    // out.
    if (!protocol.record.empty()) {
      out << "        record, " << protocol.record.size() << " bytes:\n";
      for (const std::string& row : HexRows(protocol.record)) {
        out << "          " << row << '\n';
      }
    }
  }
  out << "  Debug mask\n";
  for (const LoadResult& load : report.loads) {
    out << "    load " << load.load << ": " << MaskText(load) << '\n';
  }
  out << "  Firmware\n";
  for (const Setting& item : report.firmware) {
    out << "    " << Padded(item.name, 36) << item.value << '\n';
  }
  out << "\nTransmitted (control bytes escaped)\n";
  for (const Transmission& transmission : report.transmitted) {
    // The count is of the bytes sent, before escaping, so it can be smaller than the number of
    // characters quoted below.
    out << "  " << transmission.name << ": " << transmission.bytes.size() << " bytes\n";
    for (const std::string& line : EscapedLines(transmission.bytes)) {
      out << "    \"" << line << "\"\n";
    }
  }
  out << "\nEntry status\n";
  for (const LoadResult& load : report.loads) {
    out << "  load " << load.load << " (" << load.imageHandle << "): " << StatusName(load.status) << " ("
        << Hex(load.status, 16) << ")\n";
  }
  return out.str();
}

// Writes the same report as nested Begin and End pairs that must stay balanced, since the
// indentation and commas follow from the nesting. Members without data are still written, as null
// or an empty array, so that a reader finds the same keys in each phase and protocol.
std::string RenderJson(const Report& report) {
  Json json;
  json.BeginObject();
  json.Field("image", report.image);
  JsonSettings(json, "settings", report.settings);
  json.Key("phases");
  json.BeginArray();
  for (const Phase& phase : report.phases) {
    json.BeginObject();
    json.Field("load", static_cast<std::uint64_t>(phase.load));
    json.Field("title", phase.title);
    json.Key("function");
    if (phase.function.empty()) {
      json.Null();
    } else {
      json.Value(phase.function);
    }
    json.Key("status");
    if (phase.status) {
      json.Value(StatusName(*phase.status));
    } else {
      json.Null();
    }
    json.Key("trace");
    json.BeginArray();
    for (const TraceLine& line : phase.lines) {
      JsonAccess(json, line);
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();

  json.Key("final");
  json.BeginObject();
  json.Key("uarts");
  json.BeginArray();
  for (const UartState& uart : report.uarts) {
    json.BeginObject();
    json.Field("base", Hex(uart.base, 3));
    json.Field("divisor", static_cast<std::uint64_t>(uart.divisor));
    json.Field("lcr", Hex(uart.lcr, 2));
    json.Field("fcr", Hex(uart.fcr, 2));
    json.Field("fifoEnabled", uart.fifoEnabled);
    json.Field("mcr", Hex(uart.mcr, 2));
    json.Field("ier", Hex(uart.ier, 2));
    json.Field("summary", uart.summary);
    json.EndObject();
  }
  json.EndArray();
  json.Key("superIo");
  json.BeginArray();
  for (const SioDeviceState& device : report.superIo) {
    json.BeginObject();
    json.Field("ldn", static_cast<std::uint64_t>(device.ldn));
    json.Field("activate", Hex(device.activate, 2));
    json.Field("ioBase", Hex(device.ioBase, 3));
    json.Field("irq", static_cast<std::uint64_t>(device.irq));
    json.Field("summary", device.summary);
    json.EndObject();
  }
  json.EndArray();
  json.Key("chipset");
  json.BeginArray();
  for (const RegisterState& reg : report.chipset) {
    json.BeginObject();
    json.Field("name", reg.name);
    json.Field("address", Hex(reg.address, 8));
    json.Field("value", Hex(reg.value, 8));
    json.Field("summary", reg.summary);
    json.EndObject();
  }
  json.EndArray();
  json.Key("protocols");
  json.BeginArray();
  for (const ProtocolState& protocol : report.protocols) {
    json.BeginObject();
    json.Field("handle", protocol.handle);
    json.Field("guid", protocol.guid);
    json.Field("interface", protocol.interface);
    json.Key("fields");
    json.BeginArray();
    for (const std::string& field : protocol.fields) {
      json.Value(field);
    }
    json.EndArray();
    // Holds the same dump rows as the text rendering, one string for each 16 bytes.
    json.Key("record");
    json.BeginArray();
    for (const std::string& row : HexRows(protocol.record)) {
      json.Value(row);
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  JsonSettings(json, "firmware", report.firmware);
  json.EndObject();

  json.Key("transmitted");
  json.BeginArray();
  for (const Transmission& transmission : report.transmitted) {
    json.BeginObject();
    json.Field("uart", transmission.name);
    json.Field("bytes", static_cast<std::uint64_t>(transmission.bytes.size()));
    // The whole transmission is one string here, not cut into lines. Json escapes it once more, so
    // a backslash produced by EscapeBytes appears doubled in the output.
    json.Field("text", EscapeBytes(transmission.bytes));
    json.EndObject();
  }
  json.EndArray();

  json.Key("loads");
  json.BeginArray();
  for (const LoadResult& load : report.loads) {
    json.BeginObject();
    json.Field("load", static_cast<std::uint64_t>(load.load));
    json.Field("imageHandle", load.imageHandle);
    json.Field("status", StatusName(load.status));
    json.Field("debugMask", Hex(load.debugMask, 8));
    json.Field("maskSettled", load.maskSettled);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Take() + "\n";
}

}  // namespace quarn::dryrun
