#pragma once
// One line of the request log as the control path hands it out (`GET /requests`,
// ControlServer.h) and its client reads it (SandboxControl.h): the log is text, a first line
// naming the items (kHead), then one line a request, its items separated by tabs:
//
//   listener  method  target  body bytes  status  answer  fields  serial  time  fields left out
//
// The target is as sent, the answer the start of its body as logged (RecordedRequest), the status
// 0 while no answer has gone and -1 for a connection closed without one. In those texts a tab, a
// line end and a backslash are written \t, \n, \r and \\. The fields, where a look asks for them,
// are the body's as a form: "name=value&...", each name and value percent-encoded, a nested JSON
// member named by its dotted path ("feedback.content"). The serial is the request's number in its
// listener's log (by which the control path hands out its body), the time when it came on the
// sandbox's clock, in seconds since 1970 to the millisecond ("1767225600.250"), and last the
// count of the body's fields a look left out of the line (0 but where the fields a look keeps of
// a body reached their bound: ControlServer.h). A line is written
// and read in well under a microsecond: a log of a long run holds a hundred thousand of them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox {

// A line read where it lies (RequestLogLine::read with a scratch): each text a view of the line,
// or of the scratch where an escape had to be read, for as long as both stay as they are. A long
// log is read a line at a time without a copy of what its lines carry.
struct RequestLogLineView {
  std::string_view listener, method, target;
  std::uint64_t bodyBytes = 0;
  int status = 0;
  std::string_view answer;
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  std::uint64_t serial = 0;
  double time = 0;
  std::uint64_t fieldsLeftOut = 0;
};

struct RequestLogLine {
  using Fields = std::vector<std::pair<std::string, std::string>>;

  std::string listener, method, target;
  std::uint64_t bodyBytes = 0;
  int status = 0;
  std::string answer;
  Fields fields;
  std::uint64_t serial = 0;
  double time = 0;
  std::uint64_t fieldsLeftOut = 0;

  // The answer's header that says how many lines follow the first: the requests logged when the
  // look began that it lists (a client prints its count before the lines).
  static constexpr const char* kListedHeader = "X-Requests-Listed";
  // The log's first line, ending with its line end.
  static constexpr std::string_view kHead =
      "# listener\tmethod\ttarget\tbody bytes\tstatus\tanswer\tfields\tserial\ttime\tfields left out\n";

  // Appends the fields as a line carries them ("name=value&...", encoded) to `out` (after a "&"
  // where `out` holds fields already).
  static void encodeFields(std::string& out, const Fields& fields);
  static void encodeField(std::string& out, std::string_view name, std::string_view value);
  // The same after fields written already (after a "&" unless `first`), wherever `out` stands.
  static void encodeField(std::string& out, bool first, std::string_view name, std::string_view value);
  // Appends one line (its line end included) to `out`: the fields as given, or already encoded.
  static void write(std::string& out, std::string_view listener, std::string_view method, std::string_view target,
                    std::uint64_t bodyBytes, int status, std::string_view answer, const Fields& fields,
                    std::uint64_t serial = 0, double time = 0, std::uint64_t fieldsLeftOut = 0);
  static void writeEncoded(std::string& out, std::string_view listener, std::string_view method,
                           std::string_view target, std::uint64_t bodyBytes, int status, std::string_view answer,
                           std::string_view encodedFields, std::uint64_t serial, double time,
                           std::uint64_t fieldsLeftOut = 0);
  // The same in two halves, for a writer that appends the encoded fields between them itself:
  // the items before the fields (the tab after the answer included), then those after them.
  static void writeHead(std::string& out, std::string_view listener, std::string_view method, std::string_view target,
                        std::uint64_t bodyBytes, int status, std::string_view answer);
  static void writeTail(std::string& out, std::uint64_t serial, double time, std::uint64_t fieldsLeftOut);
  // Writes the heads of the lines of one look as writeHead does, keeping the last line's target
  // (with its listener and method) and answer's start as written: the requests of a long log
  // mostly have the same.
  class Heads {
   public:
    void write(std::string& out, std::string_view listener, std::string_view method, std::string_view target,
               std::uint64_t bodyBytes, int status, std::string_view answer);

   private:
    std::string listener_, method_, targetAsSent_, target_;  // target_: the three as written
    std::string answerAsSent_, answer_;
  };
  // Reads one line (without its line end); false when it is not one.
  [[nodiscard]] static bool read(std::string_view line, RequestLogLine& out);
  // The same, in place: what an escape stands for is written to `scratch` (a text read is never
  // longer than written, so the scratch takes at most the line's size, and only for a line that
  // holds an escape); the next read with the same scratch writes over it.
  [[nodiscard]] static bool read(std::string_view line, RequestLogLineView& out, std::string& scratch);
};

}  // namespace sandbox
