#include "input/table_records.h"

#include <cstring>

namespace nongauss {

namespace {

bool is_blank_line_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

RecordScan find_record(const char* const p, const char* const e, bool at_end, const char** record_end,
                       const char** next, long* newlines) {
  auto line_end = [&](const char* from) -> const char* {
    const void* nl = std::memchr(from, '\n', static_cast<std::size_t>(e - from));
    return nl != nullptr ? static_cast<const char*>(nl) : nullptr;
  };
  const char* nl = line_end(p);
  if (nl == nullptr) {
    if (!at_end) return RecordScan::need_more;
    nl = e;
  }
  auto finish = [&](const char* end_of_line, long inner_newlines) {
    *next = end_of_line == e ? e : end_of_line + 1;
    *newlines = inner_newlines + (end_of_line == e ? 0 : 1);
    const char* r = end_of_line;
    if (r > p && r[-1] == '\r') --r;
    *record_end = r;
  };
  const char* c = p;
  while (c < nl && is_blank_line_byte(*c)) ++c;
  if (c == nl || *p == '#') {
    finish(nl, 0);
    return RecordScan::skip;
  }
  if (std::memchr(p, '"', static_cast<std::size_t>(nl - p)) == nullptr) {
    finish(nl, 0);
    return RecordScan::ready;
  }
  // Quotes come in pairs inside a record: a line end after an odd count
  // lies inside a quoted field.
  bool quoted = false;
  long inner = 0;
  c = p;
  for (;;) {
    for (; c < nl; ++c)
      if (*c == '"') quoted = !quoted;
    if (!quoted) break;
    if (nl == e) return at_end ? RecordScan::unclosed : RecordScan::need_more;
    ++inner;
    c = nl + 1;
    nl = line_end(c);
    if (nl == nullptr) {
      if (!at_end) return RecordScan::need_more;
      nl = e;
    }
  }
  finish(nl, inner);
  return RecordScan::ready;
}

FieldScan field_at(const char* b, const char* e, char delimiter, int column, std::string_view* field, int* fields,
                   std::string& unquoted) {
  const bool runs = delimiter == ' ';
  const bool tab_is_blank = delimiter != '\t';
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && tab_is_blank); };
  const char* q = b;
  for (int k = 1;; ++k) {
    while (q < e && blank(*q)) ++q;
    if (runs && q == e) {
      *fields = k - 1;
      return FieldScan::too_few;
    }
    if (q < e && *q == '"') {
      const char* const start = ++q;
      bool doubled = false;
      const char* close;
      for (;;) {
        const void* found = std::memchr(q, '"', static_cast<std::size_t>(e - q));
        if (found == nullptr) {
          *fields = k;
          return FieldScan::bad_quote;
        }
        close = static_cast<const char*>(found);
        if (close + 1 < e && close[1] == '"') {
          doubled = true;
          q = close + 2;
          continue;
        }
        break;
      }
      q = close + 1;
      if (k == column) {
        if (doubled) {
          unquoted.clear();
          for (const char* c = start; c < close; ++c) {
            unquoted.push_back(*c);
            if (*c == '"') ++c;
          }
          *field = unquoted;
        } else {
          *field = std::string_view(start, static_cast<std::size_t>(close - start));
        }
      }
      const char* const after = q;
      while (q < e && blank(*q)) ++q;
      if (q < e) {
        if (runs ? q == after : *q != delimiter) {
          *fields = k;
          return FieldScan::bad_quote;
        }
        if (!runs) ++q;
      } else if (k != column) {
        *fields = k;
        return FieldScan::too_few;
      }
      if (k == column) return FieldScan::found;
      continue;
    }
    const char* c = q;
    if (runs) {
      while (c < e && !blank(*c)) ++c;
    } else {
      const void* d = std::memchr(q, delimiter, static_cast<std::size_t>(e - q));
      c = d != nullptr ? static_cast<const char*>(d) : e;
    }
    if (k == column) {
      const char* fe = c;
      while (fe > q && blank(fe[-1])) --fe;
      *field = std::string_view(q, static_cast<std::size_t>(fe - q));
      return FieldScan::found;
    }
    if (c == e) {
      *fields = k;
      return FieldScan::too_few;
    }
    q = runs ? c : c + 1;
  }
}

}  // namespace nongauss
