/*
 * Streams sessions.json through nlohmann's SAX parser without holding it whole. PieceSource pulls
 * the file piece by piece, PieceCursor presents it as the character iterator sax_parse takes, and
 * IndexEvents turns the parser's events into one IndexEntry per member of the top-level object.
 * Each entry goes to the caller's callback with its key as soon as it is complete, so entries
 * before a parse failure have already been delivered. Only a failed parse makes the file be read
 * again whole, to word the failure.
 */
#include "chat/session_index.h"

#include <nlohmann/json.hpp>

#include <iterator>

#include "platform/file_lines.h"
#include "platform/file_system.h"
#include "util/json_read.h"

namespace tarnwick::chat {
namespace {

// The file's bytes one at a time for the JSON library's parser, read piece by
// piece underneath.
class PieceSource {
 public:
  explicit PieceSource(platform::ReadableFile& file) : m_pieces(file) {}
  // An empty piece is taken as the end of input; get is valid only after ready has answered true.
  bool ready() {
    if (m_at != m_end) return true;
    const std::string_view piece = m_pieces.next();
    m_at = piece.data();
    m_end = m_at + piece.size();
    return m_at != m_end;
  }
  char get() const { return *m_at; }
  void advance() { ++m_at; }
  const std::optional<std::string>& error() const { return m_pieces.error(); }

 private:
  platform::FilePieces m_pieces;
  const char* m_at = nullptr;
  const char* m_end = nullptr;
};

// An input iterator over a PieceSource; the default one is the end.
class PieceCursor {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  PieceCursor() = default;
  explicit PieceCursor(PieceSource& source) : m_source(&source) {}
  char operator*() const { return m_source->get(); }
  PieceCursor& operator++() {
    m_source->advance();
    return *this;
  }
  PieceCursor operator++(int) {
    PieceCursor before = *this;
    m_source->advance();
    return before;
  }
  // Cursors compare only by whether input remains, and finding that out may pull the next piece,
  // so the parser's comparison with the end cursor is what refills the buffer.
  friend bool operator==(const PieceCursor& a, const PieceCursor& b) { return a.done() == b.done(); }

 private:
  bool done() const { return m_source == nullptr || !m_source->ready(); }
  PieceSource* m_source = nullptr;
};

// The parser's events turned into entries. Depth 1 is the index object, 2 an
// entry, 3 and beyond what an entry's members hold.
class IndexEvents {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit IndexEvents(const IndexEntryFn& entry) : m_entry_fn(entry) {}

  bool too_deep() const { return m_too_deep; }

  bool null() { return scalar(nullptr, nullptr); }
  bool boolean(bool) { return scalar(nullptr, nullptr); }
  bool number_integer(number_integer_t) { return scalar(nullptr, nullptr); }
  // In nlohmann's parser only non-negative integers arrive here, since negatives go to
  // number_integer, so updatedAt is kept only when it is non-negative. Every other scalar is
  // passed on without its value.
  bool number_unsigned(number_unsigned_t v) { return scalar(nullptr, &v); }
  bool number_float(number_float_t, const string_t&) { return scalar(nullptr, nullptr); }
  bool string(string_t& v) { return scalar(&v, nullptr); }
  bool binary(binary_t&) { return scalar(nullptr, nullptr); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Keys at depth 1 name an entry and keys at depth 2 pick a member; deeper keys, and every key
  // under a non-object root, are ignored.
  bool key(string_t& k) {
    if (!m_root_object) return true;
    if (m_depth == 1) {
      m_key = std::move(k);
    } else if (m_depth == 2) {
      m_field = field_of(k);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }

 private:
  // The values 0 to 6 are bit positions in m_seen; none is checked before any shift.
  enum Field { none = -1, session_id, session_file, label, model, model_provider, kind, updated_at };

  static Field field_of(std::string_view key) {
    if (key == "sessionId") return session_id;
    if (key == "sessionFile") return session_file;
    if (key == "label") return label;
    if (key == "model") return model;
    if (key == "modelProvider") return model_provider;
    if (key == "kind") return kind;
    if (key == "updatedAt") return updated_at;
    return none;
  }

  std::optional<std::string>* text_field(Field f) {
    switch (f) {
      case session_id:
        return &m_entry.session_id;
      case session_file:
        return &m_entry.session_file;
      case label:
        return &m_entry.label;
      case model:
        return &m_entry.model;
      case model_provider:
        return &m_entry.model_provider;
      case kind:
        return &m_entry.kind;
      default:
        return nullptr;
    }
  }

  // A member's value in the current entry: a text, a non-negative integer,
  // or (both null) anything else.
  void member_value(string_t* text, const number_unsigned_t* number) {
    // Only a field's first occurrence counts, whatever its type: in {"label":1,"label":"x"} the 1
    // marks label as seen but sets nothing, so label stays unset.
    if (m_field == none || (m_seen & (1U << m_field)) != 0) return;
    m_seen |= 1U << m_field;
    if (m_field == updated_at) {
      if (number != nullptr) m_entry.updated_at = *number;
    } else if (text != nullptr) {
      *text_field(m_field) = std::move(*text);
    }
  }

  bool scalar(string_t* text, const number_unsigned_t* number) {
    if (!m_root_object) return true;
    // A top-level member that is not an object still yields an entry, an empty IndexEntry{}, so
    // the callback hears of every key.
    if (m_depth == 1) {
      emit(IndexEntry{});
    } else if (m_depth == 2 && m_entry.object) {
      member_value(text, number);
    }
    return true;
  }

  bool open(bool object) {
    // The depth is raised before the check, so a container one level past k_json_max_depth stops
    // the parse with too_deep set.
    if (++m_depth > k_json_max_depth) {
      m_too_deep = true;
      return false;
    }
    if (m_depth == 1) {
      m_root_object = object;
    } else if (m_root_object && m_depth == 2) {
      if (object) {
        m_entry = IndexEntry{};
        m_entry.object = true;
        m_seen = 0;
      } else {
        emit(IndexEntry{});
      }
    } else if (m_root_object && m_depth == 3 && m_entry.object) {
      // A member whose value is an array or object is marked seen without a value, so a later
      // duplicate key cannot fill it.
      member_value(nullptr, nullptr);
    }
    return true;
  }

  bool close() {
    // The close event arrives at the depth of the container being closed, so the entry is emitted
    // before the depth is lowered.
    if (m_root_object && m_depth == 2 && m_entry.object) {
      emit(std::move(m_entry));
      m_entry = IndexEntry{};
    }
    --m_depth;
    return true;
  }

  void emit(IndexEntry entry) { m_entry_fn(std::move(m_key), std::move(entry)); }

  const IndexEntryFn& m_entry_fn;
  std::size_t m_depth = 0;
  bool m_root_object = false;
  bool m_too_deep = false;
  std::string m_key;
  Field m_field = none;
  unsigned m_seen = 0;
  IndexEntry m_entry;
};

// Why the index is not one JSON value, in the words the whole text gives:
// only a failed read is worth reading it all for.
std::string index_fault(const std::string& path) {
  auto text = platform::real_file_system().read(path);
  if (!text) return text.error().text;
  return "sessions.json: " + json_fault(*text).value_or("not valid JSON");
}

}  // namespace

std::expected<void, std::string> read_session_index(const std::string& path, const IndexEntryFn& entry) {
  auto opened = platform::open_for_pieces(path);
  if (!opened) return std::unexpected(opened.error().text);
  PieceSource source(**opened);
  IndexEvents events(entry);
  const bool parsed = nlohmann::json::sax_parse(PieceCursor(source), PieceCursor(), &events);
  // A read error is checked first, because a failed read ends the input early and the parser would
  // otherwise fail on the cut-off text.
  if (source.error()) return std::unexpected(*source.error());
  if (!parsed) return std::unexpected(index_fault(path));
  return {};
}

}  // namespace tarnwick::chat
