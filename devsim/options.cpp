/*
 * Turns the movra-sim argument list into an Options value and supplies the usage text and key-name
 * helper. ParseOptions walks the arguments through one if-chain: flags without a value come first,
 * and every later option takes the next argument. That value is parsed into Config fields, fault
 * lists or transport settings, and the first bad one ends parsing with a message. After the loop
 * it requires a transport, fills in the default generation and hands the finished config to
 * OneLevelModules and Config::Check. Fields and ParseNumber do the splitting and range checking
 * for all valued options.
 */
#include "devsim/options.h"

#include <cstdlib>
#include <utility>

#include "devsim/announce.h"

namespace devsim {
namespace {

// The whole text must be a base-10 number inside min .. max, and out is left untouched on failure.
// For example "12x" fails at the 'x'. An overflowing number comes back clamped to the long long
// limits, which every max used here stays below, so it is refused too.
bool ParseNumber(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// Splits "a:b:c" into at most n fields; the last field keeps any further ':'.
std::vector<std::string> Fields(const std::string& text, char sep, std::size_t n) {
  // At most n - 1 cuts are made. Fields("a:b:c", ':', 2) gives {"a", "b:c"}, no separator gives
  // one field, and "" gives {""}. There is always a first field, so callers may read f[0]
  // unchecked.
  std::vector<std::string> out;
  std::size_t from = 0;
  while (out.size() + 1 < n) {
    std::size_t at = text.find(sep, from);
    if (at == std::string::npos) break;
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(text.substr(from));
  return out;
}

}  // namespace

// Only exact uppercase names match: "NUL" gives a one-byte string holding a zero, "esc" stays as
// the three letters.
std::string KeyFromName(const std::string& name) {
  static const std::pair<const char*, char> kNames[] = {
      {"ESC", 0x1b}, {"DEL", 0x7f}, {"EM", 0x19}, {"CAN", 0x18},
      {"SUB", 0x1a}, {"NUL", 0x00}, {"CR", '\r'}, {"SP", ' '},
  };
  for (const auto& [n, c] : kNames)
    if (name == n) return std::string(1, c);
  return name;
}

// Kept in step with the option names and value forms that ParseOptions accepts.
std::string Usage() {
  return "usage: movra-sim (--tcp PORT | --pty) [options]\n"
         "  --tcp PORT          serve one TCP connection at a time on 127.0.0.1:PORT (0: any)\n"
         "  --pty               serve a pseudo-terminal; its slave path is printed\n"
         "  --trace FILE        record every byte both ways with time stamps\n"
         "  --announce HOST:PORT  announce the device's address at start to a loopback host\n"
         "  --kind P|D|C        device kind (default C)\n"
         "  --gen 0|1|2         storage generation (default 2 for kind C, else 0)\n"
         "  --no-module-info    the status header marks no module information\n"
         "  --level CHAR        level character of the ESC answer (default 2)\n"
         "  --no-at             refuse DEL, the \"@\" acknowledgement mode\n"
         "  --firmware XXXX     firmware version (default 0300)\n"
         "  --module-ver XXXX   control-module version (default 0370)\n"
         "  --module-name NAME  control-module name\n"
         "  --module-path PATH  current module path\n"
         "  --log NAME          a log file on the device (repeatable; replaces the defaults)\n"
         "  --files FILE        the folder tree of storage model 2 (see devsim/filesys.h)\n"
         "  --module-file NAME=FILE  put FILE's bytes into the current module as NAME\n"
         "  --table FILE        parameter table: 82 lines of 64 hex digits (block 1, module\n"
         "                      information, block 2); sets the identity the header reports\n"
         "faults (KEY is a command key such as UCA6, or ESC, DEL, EM, CAN, SUB, ~):\n"
         "  --drop-echo CHAR[:SKIP]     drop the echo of CHAR (ANY: any) after SKIP others\n"
         "  --late-echo CHAR:MS[:SKIP]  send that echo MS late\n"
         "  --split KEY:AT:MS           the answer's rest after byte AT comes MS later\n"
         "  --stop KEY:AT               the answer stops after byte AT\n"
         "  --close KEY:AT[:MS]         the connection closes after byte AT of the answer (MS\n"
         "                              later)\n"
         "  --die KEY:AT[:MS]           the device dies after byte AT of the answer: its last\n"
         "                              1024 bytes come MS (default 100) after the rest,\n"
         "                              together with the close\n"
         "  --refuse KEY=TEXT           refuse KEY with \"TEXT%\"\n"
         "  --upload-refuse LINE        the upload U61 refuses its line LINE (from 0) as a bad "
         "sum\n"
         "  --upload-slow MS[:EVERY]    U61 ends MS after its last line (-1: never), sending\n"
         "                              a \".\" every EVERY ms meanwhile\n"
         "download faults (records of text downloads and 1024-byte blocks of binary ones\n"
         "count from 1, the header record not counted):\n"
         "  --download-refuse N[:TEXT]  refuse record or block N with \"TEXT%\"\n"
         "  --download-stop N           from record or block N on, take the rest and answer\n"
         "                              nothing\n"
         "  --download-close BYTES      close the connection once a download brought BYTES\n"
         "                              bytes (after its command line)\n"
         "device functions (V8, V9, VC, VD, VE, VF):\n"
         "  --func-time MS      a device function runs MS before it answers (default 50)\n"
         "  --wsum              the functions' sums also come as a 32-bit \"[WSUM\" line\n"
         "  --func-accept       a function answers \"[D]\" at once and its result later\n"
         "  --weak-cell HEX     the flash cell at this address fails verification\n"
         "                      (repeatable)\n"
         "  --dump-refuse RECORD=TEXT   the buffer dump U42 refuses with \"TEXT%\" in place of\n"
         "                              its data record RECORD (from 0)\n"
         "files of the folder tree:\n"
         "  --read-bare-name    UC21 names the file alone in its header, not by its full path\n"
         "  --read-refuse AFTER[:TEXT]  a file read (U44, U4A, UC21, UCA4 and the like) stops\n"
         "                      after AFTER bytes of the file (raw bytes, after the header)\n"
         "                      or of the reply (hex records) and refuses with \"TEXT%\"\n"
         "  --qim-save-refuse ENTRY:AFTER[:TEXT]  UB8 stops the file of entry ENTRY (from 1)\n"
         "                      after AFTER of its bytes and refuses with \"TEXT%\"\n"
         "  --read-pause MS:BLOCKS|MS:end  a file read or UB8 pauses MS after BLOCKS of\n"
         "                      its 1024-byte blocks, or before its end mark (repeatable)\n"
         "QSV scripts:\n"
         "  --quiet-break       a \"[BREAK]\" with no script running gets no answer (else each\n"
         "                      character that is no key is rejected with \"<\")\n"
         "end marks:\n"
         "  --marks-together    end marks go out as they come, each still owed its \"@\"; a\n"
         "                      device function, U98 and an accepted transfer end at once:\n"
         "                      \"[D]\" and their end in one write\n"
         "  --pieces SEED       every answer reaches the host in pieces cut at random\n"
         "                      points from SEED (1-7 bytes around end marks, \"%\" and\n"
         "                      line endings), 1-3 ms apart\n"
         "the line:\n"
         "  --line-pace RATE[,INFLIGHT]  what the device sends reaches the host at RATE\n"
         "                      bytes a second; an ESC drops what has not left but the\n"
         "                      next INFLIGHT bytes (default 0), already on the line,\n"
         "                      and its answer follows them\n"
         "KEY ANY in --split, --stop, --close and --die means the next answer of any command.\n"
         "On start the simulator prints \"tcp 127.0.0.1 PORT\" or \"pty PATH\".\n";
}

std::string ParseOptions(const std::vector<std::string>& args, Options& out) {
  // Starts from defaults so that nothing of an earlier value of out survives.
  out = Options{};
  // The default generation depends on kind and module information, which are known only after all
  // arguments. The first --log must also drop the default log list while later ones append.
  bool gen_given = false;
  bool logs_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    // On success i moves past the value, so the loop goes on with the next option.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    // "ANY" becomes the empty key, which the reply faults take as the next answer of any command.
    auto key = [](const std::string& text) { return text == "ANY" ? "" : KeyFromName(text); };
    std::string v;
    long long n = 0;
    if (opt == "--help" || opt == "-h") {
      out.help = true;
    } else if (opt == "--pty") {
      out.mode = Options::Mode::kPty;
    } else if (opt == "--no-module-info") {
      out.config.module_info = false;
    } else if (opt == "--no-at") {
      out.config.at_mode = false;
    } else if (opt == "--wsum") {
      out.config.functions.wide_sum = true;
    } else if (opt == "--func-accept") {
      out.config.functions.accept_first = true;
    } else if (opt == "--read-bare-name") {
      out.config.sends.bare_path_name = true;
    } else if (opt == "--quiet-break") {
      out.config.qsv.quiet_break = true;
    } else if (opt == "--marks-together") {
      out.config.marks_together = true;
    } else if (!value(v)) {
      return opt.rfind("--", 0) == 0 ? opt + " needs a value" : "unknown argument " + opt;
    } else if (opt == "--pieces") {
      // The range keeps the seed within 32 bits and refuses 0.
      if (!ParseNumber(v, 1, 4294967295LL, n)) return "--pieces needs a seed from 1";
      out.config.pieces = static_cast<std::uint32_t>(n);
    } else if (opt == "--line-pace") {
      // "9600,4" gives 9600 bytes a second with 4 bytes in flight; without the comma in_flight
      // stays 0.
      auto f = Fields(v, ',', 2);
      long long in_flight = 0;
      if (!ParseNumber(f[0], 1, 1'000'000'000, n) ||
          (f.size() > 1 && !ParseNumber(f[1], 0, 1'000'000'000, in_flight)))
        return "--line-pace needs RATE[,INFLIGHT]";
      out.config.line_pace.bytes_per_second = n;
      out.config.line_pace.in_flight = static_cast<std::size_t>(in_flight);
    } else if (opt == "--tcp") {
      // Port 0 is accepted; the usage text gives it as any port.
      if (!ParseNumber(v, 0, 65535, n)) return "--tcp needs a port number";
      out.mode = Options::Mode::kTcp;
      out.port = static_cast<std::uint16_t>(n);
    } else if (opt == "--announce") {
      std::string error = ParseAnnounceTarget(v, out.announce_host, out.announce_port);
      if (!error.empty()) return error;
    } else if (opt == "--trace") {
      out.trace_path = v;
    } else if (opt == "--kind") {
      if (v.size() != 1) return "--kind needs one letter";
      out.config.kind = v[0];
    } else if (opt == "--gen") {
      if (!ParseNumber(v, 0, 2, n)) return "--gen needs 0, 1 or 2";
      out.config.generation = static_cast<int>(n);
      gen_given = true;
    } else if (opt == "--level") {
      if (v.size() != 1) return "--level needs one character";
      out.config.level = v[0];
    } else if (opt == "--firmware") {
      out.config.firmware_ver = v;
    } else if (opt == "--module-ver") {
      out.config.module_ver = v;
    } else if (opt == "--module-name") {
      out.config.module_name = v;
    } else if (opt == "--module-path") {
      out.config.module_path = v;
    } else if (opt == "--table") {
      // The file is read at once into the config built so far, so options given after it can still
      // change what it set.
      std::string error = LoadTableFile(v, out.config);
      if (!error.empty()) return "--table: " + error;
    } else if (opt == "--files") {
      std::string error = LoadFileSystemFile(v, out.config);
      if (!error.empty()) return "--files: " + error;
    } else if (opt == "--module-file") {
      // Split at the first '=', so the host path may hold further '=' signs; "A=b.bin" names A
      // from b.bin, while "=x" and "A=" are refused.
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
        return "--module-file needs NAME=FILE";
      out.module_files.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (opt == "--log") {
      // The first --log replaces the default list, and each later one adds a name.
      if (!logs_given) out.config.log_files.clear();
      logs_given = true;
      out.config.log_files.push_back(v);
    } else if (opt == "--drop-echo" || opt == "--late-echo") {
      const bool late = opt == "--late-echo";
      auto f = Fields(v, ':', late ? 3 : 2);
      EchoFault fault;
      // "--late-echo CR:200:3" gives character '\r', delay 200 ms and skip 3. ANY stores -1 as the
      // character.
      std::string ch = f[0] == "ANY" ? "" : KeyFromName(f[0]);
      // A name must come out as exactly one character: "ESC" passes, "AB" is refused.
      if (f[0] != "ANY" && ch.size() != 1) return opt + " needs one character or ANY";
      fault.ch = ch.empty() ? -1 : static_cast<unsigned char>(ch[0]);
      std::size_t next = 1;
      if (late) {
        if (f.size() < 2 || !ParseNumber(f[1], 0, 3'600'000, n)) return opt + " needs CHAR:MS";
        fault.delay_ms = n;
        next = 2;
      }
      if (f.size() > next) {
        if (!ParseNumber(f[next], 0, 1'000'000, n)) return opt + ": bad skip count";
        fault.skip = static_cast<int>(n);
      }
      out.echo_faults.push_back(fault);
    } else if (opt == "--split" || opt == "--stop" || opt == "--close" || opt == "--die") {
      const bool split = opt == "--split";
      const bool close = opt == "--close" || opt == "--die";
      // Split allows three fields, stop two, and close and die two or three. Under --stop,
      // "UCA6:5:9" splits into {"UCA6", "5:9"}, which then fails as a bad byte position.
      auto f = Fields(v, ':', split || close ? 3 : 2);
      ReplyFault fault;
      // Split needs exactly three fields, stop exactly two, and close or die two or three; an
      // empty key is refused in every case.
      if ((f.size() != (split ? 3u : 2u) && !(close && f.size() == 3)) || f[0].empty())
        return opt + " needs KEY:AT" + (split ? ":MS" : close ? "[:MS]" : "");
      fault.key = key(f[0]);
      if (!ParseNumber(f[1], 0, 1'000'000'000, n)) return opt + ": bad byte position";
      fault.at = static_cast<std::size_t>(n);
      if (split) {
        if (!ParseNumber(f[2], 0, 3'600'000, n)) return opt + ": bad delay";
        fault.delay_ms = n;
        fault.action = ReplyFault::Action::kSplit;
      } else {
        fault.action = opt == "--stop"  ? ReplyFault::Action::kStop
                       : opt == "--die" ? ReplyFault::Action::kDie
                                        : ReplyFault::Action::kClose;
        // Die defaults to 100 ms, and a third field overrides the delay of both close and die.
        if (opt == "--die") fault.delay_ms = 100;
        if (close && f.size() == 3) {
          if (!ParseNumber(f[2], 0, 3'600'000, n)) return opt + ": bad delay";
          fault.delay_ms = n;
        }
      }
      out.reply_faults.push_back(fault);
    } else if (opt == "--refuse") {
      // "UCA6=Busy" refuses UCA6 with "Busy%". The text keeps any further '=' and may be empty.
      auto f = Fields(v, '=', 2);
      if (f.size() != 2 || f[0].empty()) return "--refuse needs KEY=TEXT";
      out.refusals.push_back(Refusal{KeyFromName(f[0]), f[1]});
    } else if (opt == "--upload-refuse") {
      // Lines count from 0 and must fall within 0 .. 63.
      if (!ParseNumber(v, 0, 63, n)) return "--upload-refuse needs a line from 0 to 63";
      out.config.upload.refuse_line = static_cast<int>(n);
    } else if (opt == "--upload-slow") {
      auto f = Fields(v, ':', 2);
      // -1 is allowed, which the usage text gives as never ending; the progress interval EVERY
      // must be at least 1 ms.
      if (!ParseNumber(f[0], -1, 3'600'000, n)) return "--upload-slow needs MS[:EVERY]";
      out.config.upload.end_delay_ms = n;
      if (f.size() > 1) {
        if (!ParseNumber(f[1], 1, 3'600'000, n)) return "--upload-slow needs MS[:EVERY]";
        out.config.upload.progress_ms = n;
      }
    } else if (opt == "--download-refuse" || opt == "--download-stop" ||
               opt == "--download-close") {
      // Faults of the downloads.
      DownloadFaults& d = out.config.download;
      auto f = Fields(v, ':', 2);
      // A close threshold of 0 bytes is allowed, while record numbers count from 1.
      if (!ParseNumber(f[0], opt == "--download-close" ? 0 : 1, 1'000'000'000, n))
        return opt + " needs a number";
      // Only the refusal takes a text after ':'; stop and close with a second field are refused.
      if (opt == "--download-refuse") {
        d.refuse_at = static_cast<int>(n);
        if (f.size() > 1) d.refuse_text = f[1];
      } else if (f.size() > 1) {
        return opt + " takes only a number";
      } else if (opt == "--download-stop") {
        d.stop_at = static_cast<int>(n);
      } else {
        d.close_after = n;
      }
    } else if (opt == "--read-refuse") {
      auto f = Fields(v, ':', 2);
      // AFTER may go up to 10^12 bytes; without a text, refuse_text keeps its default.
      if (!ParseNumber(f[0], 0, 1'000'000'000'000, n)) return "--read-refuse needs AFTER[:TEXT]";
      out.config.sends.refuse_after = n;
      if (f.size() > 1) out.config.sends.refuse_text = f[1];
    } else if (opt == "--qim-save-refuse") {
      // "2:100:Err:x" refuses entry 2 after 100 bytes with the text "Err:x", since the last field
      // keeps its colons.
      auto f = Fields(v, ':', 3);
      long long after = 0;
      if (f.size() < 2 || !ParseNumber(f[0], 1, 1'000'000, n) ||
          !ParseNumber(f[1], 0, 1'000'000'000'000, after))
        return "--qim-save-refuse needs ENTRY:AFTER[:TEXT]";
      out.config.qim.refuse_in_entry = static_cast<int>(n);
      out.config.qim.refuse_after = after;
      if (f.size() > 2) out.config.qim.refuse_text = f[2];
    } else if (opt == "--read-pause") {
      auto f = Fields(v, ':', 2);
      long long blocks = 0;
      // "500:end" pauses 500 ms before the end mark and "500:3" after block 3. A pause of 0 ms is
      // refused.
      if (f.size() != 2 || !ParseNumber(f[0], 1, 86'400'000, n) ||
          (f[1] != "end" && !ParseNumber(f[1], 0, 1'000'000'000, blocks)))
        return "--read-pause needs MS:BLOCKS or MS:end";
      ReadPause& p = out.config.read_pause;
      p.ms = n;
      if (f[1] == "end")
        p.before_end = true;
      else
        p.after_block = blocks;
    } else if (opt == "--func-time") {
      if (!ParseNumber(v, 0, 24 * 3'600'000, n)) return "--func-time needs milliseconds";
      out.config.functions.run_ms = n;
    } else if (opt == "--weak-cell") {
      char* end = nullptr;
      // Read as base-16 hex, so "1F00" gives 0x1F00 and strtoull also takes a "0x" prefix. Values
      // above 32 bits are refused.
      const unsigned long long a = std::strtoull(v.c_str(), &end, 16);
      if (v.empty() || *end != '\0' || a > 0xFFFFFFFFull) return "--weak-cell needs a hex address";
      out.config.functions.weak_cells.push_back(static_cast<std::uint32_t>(a));
    } else if (opt == "--dump-refuse") {
      auto f = Fields(v, '=', 2);
      // "3=Bad" puts "Bad%" in place of data record 3. The text may be empty.
      if (f.size() != 2 || !ParseNumber(f[0], 0, 1'000'000'000, n))
        return "--dump-refuse needs RECORD=TEXT";
      out.config.dump.refuse_record = static_cast<int>(n);
      out.config.dump.refuse_text = f[1];
    } else {
      return "unknown option " + opt;
    }
  }
  // Help skips the later checks, so "--help" alone needs no transport.
  if (out.help) return "";
  if (out.mode == Options::Mode::kNone) return "give --tcp PORT or --pty";
  // The announcer is only built for TCP, since it reports the server's port.
  if (!out.announce_host.empty() && out.mode != Options::Mode::kTcp)
    return "--announce goes with --tcp";
  // Without --gen, kind C with module information gets 2 and everything else gets 0; "--kind C
  // --no-module-info" therefore gives 0.
  if (!gen_given) out.config.generation = out.config.kind == 'C' && out.config.module_info ? 2 : 0;
  // Both run last so they see the whole config, and Check's message, "" when nothing is wrong,
  // becomes the result.
  OneLevelModules(out.config);
  return out.config.Check();
}

}  // namespace devsim
