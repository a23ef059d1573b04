// stored_list.cpp -- encoding and decoding the stored form of a list (the
// format table is in stored_list.h).
//
// Both directions walk the tree with an explicit stack instead of
// recursion, so neither a long brother chain nor a damaged record that
// claims ever deeper sons can exhaust the call stack.  Decoding reads the
// record piece by piece from the data file; every piece must be read
// whole, and symbol numbers are turned into names only after the last
// read, so nothing else moves the data file's position in between.
#include "drl/stored_list.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "base/le_codec.h"
#include "dravidb/datafile.h"
#include "dravidb/symbols.h"

namespace {

constexpr size_t kTermRecordSize = 28;
constexpr size_t kFeatureRecordSize = 24;

// Whether a feature's values are stored as symbol numbers.
bool storesSymbols(uint32_t type) {
  return featureTypeKind(type) == kKindString;
}

// ---------------------------------------------------------------- writing

class Encoder {
 public:
  explicit Encoder(DraviHandle handle) : handle_(handle) {}

  // Appends the stored form of list; false when a name cannot be stored.
  bool encode(const Term *list) {
    struct Frame {
      const Term *term;
      int stage;  // 0: son next, 1: brother next, 2: own features next
    };
    std::vector<Frame> stack;
    putTerm(list);
    stack.push_back({list, 0});
    while (!stack.empty()) {
      Frame &top = stack.back();
      const Term *term = top.term;
      if (top.stage == 0) {
        top.stage = 1;
        if (term->son != nullptr) {
          putTerm(term->son);
          stack.push_back({term->son, 0});
        }
      } else if (top.stage == 1) {
        top.stage = 2;
        if (term->brother != nullptr) {
          putTerm(term->brother);
          stack.push_back({term->brother, 0});
        }
      } else {
        if (!putFeatures(term->features)) return false;
        if (term->string != nullptr && !putSymbol(term->string)) return false;
        stack.pop_back();
      }
    }
    return true;
  }

  const std::vector<uint8_t> &bytes() const { return out_; }

 private:
  void putTerm(const Term *term) {
    le::appendU32(out_, static_cast<uint32_t>(term->type));
    le::appendU32(out_, term->son != nullptr);
    le::appendU32(out_, term->brother != nullptr);
    le::appendU32(out_, term->features != nullptr);
    le::appendU32(out_, term->string != nullptr);
    le::appendU32(out_, static_cast<uint32_t>(term->offset));
    le::appendU32(out_, static_cast<uint32_t>(term->length));
  }

  bool putFeatures(const Feature *feature) {
    for (; feature != nullptr; feature = feature->next) {
      int count = feature->count > 0 && feature->values != nullptr
                      ? feature->count
                      : 0;
      le::appendU32(out_, feature->type);
      if (!putSymbol(feature->name)) return false;
      le::appendU32(out_, static_cast<uint16_t>(count));  // count and two zeros
      le::appendU32(out_, count != 0);
      le::appendU32(out_, feature->next != nullptr);
      le::appendU32(out_, feature->flags);
      bool symbols = storesSymbols(feature->type);
      for (int i = 0; i < count; i++) {
        ValueWord word = feature->values[i];
        if (symbols) {
          if (!putSymbol(wordString(word))) return false;
        } else {
          le::appendU32(out_, static_cast<uint32_t>(wordInteger(word)));
        }
      }
    }
    return true;
  }

  // The symbol number of a name (0 for none); false when it cannot be
  // stored.
  bool putSymbol(const char *name) {
    int32_t number = sdb_symbolNumber(handle_, name);
    if (number < 0) return false;
    le::appendU32(out_, static_cast<uint32_t>(number));
    return true;
  }

  DraviHandle handle_;
  std::vector<uint8_t> out_;
};

// ---------------------------------------------------------------- reading

class Decoder {
 public:
  Decoder(DraviHandle handle, int32_t offset)
      : handle_(handle), offset_(offset) {}

  // The list stored at the offset, or null.
  Term *decode() {
    std::vector<Frame> stack;
    Frame first;
    root_ = readTerm(&first);
    if (root_ == nullptr) return nullptr;
    stack.push_back(first);
    bool ok = true;
    while (ok && !stack.empty()) {
      Frame &top = stack.back();
      Term *term = top.term;
      if (top.stage == 0) {
        top.stage = 1;
        if (top.son) {
          Frame next;
          term->son = readTerm(&next);
          ok = term->son != nullptr;
          if (ok) stack.push_back(next);
        }
      } else if (top.stage == 1) {
        top.stage = 2;
        if (top.brother) {
          Frame next;
          term->brother = readTerm(&next);
          ok = term->brother != nullptr;
          if (ok) stack.push_back(next);
        }
      } else {
        ok = (!top.features || readFeatures(term)) &&
             (!top.string || readTermString(term));
        stack.pop_back();
      }
    }
    if (!ok || !resolveSymbols()) {
      discard();
      return nullptr;
    }
    Term *root = root_;
    root_ = nullptr;
    return root;
  }

  // Releases what was read so far.
  void discard() {
    Lst_freeList(root_);
    root_ = nullptr;
  }

 private:
  // A term read but not finished, with the presence words of its record.
  struct Frame {
    Term *term = nullptr;
    bool son = false, brother = false, features = false, string = false;
    int stage = 0;  // as in Encoder::encode
  };

  static constexpr int kFewValues = 16;

  // Reads the next length bytes of the record: the first read at the
  // record's offset, every later one where the previous ended.
  bool read(void *buffer, size_t length) {
    int32_t at = started_ ? 0 : offset_;
    started_ = true;
    return dat_read(handle_, at, static_cast<int32_t>(length), buffer) == 1;
  }

  // Reads a term record into a new term and its presence words into frame.
  Term *readTerm(Frame *frame) {
    uint8_t record[kTermRecordSize];
    if (!read(record, sizeof record)) return nullptr;
    int32_t type = le::get32(record);
    if (type < 0 || type > kMaxTermType) return nullptr;  // a damaged record
    Term *term = Lst_newTerm(type);
    if (term == nullptr) return nullptr;
    term->offset = le::get32(record + 20);
    term->length = le::get32(record + 24);
    frame->term = term;
    frame->son = le::getU32(record + 4) != 0;
    frame->brother = le::getU32(record + 8) != 0;
    frame->features = le::getU32(record + 12) != 0;
    frame->string = le::getU32(record + 16) != 0;
    return term;
  }

  bool readFeatures(Term *term) {
    Feature **link = &term->features;
    bool more = true;
    while (more) {
      uint8_t record[kFeatureRecordSize];
      if (!read(record, sizeof record)) return false;
      int16_t count = le::get16(record + 8);
      uint32_t type = le::getU32(record);
      // Nothing writes a type outside the table: the record is damaged.
      if (count < 0 || type > kMaxFeatureType) return false;
      Feature *feature = Lst_newFeature(type, nullptr);
      if (feature == nullptr) return false;
      feature->flags = le::getU32(record + 20);
      *link = feature;  // linked at once, so a failure releases it
      link = &feature->next;
      names_.emplace_back(&feature->name, le::get32(record + 4));
      more = le::getU32(record + 16) != 0;
      if (count == 0) continue;

      // Most features have a value or two: their words are read into a
      // buffer on the stack.
      uint8_t few[4 * kFewValues];
      std::vector<uint8_t> many;
      uint8_t *words = few;
      if (count > kFewValues) {
        many.resize(static_cast<size_t>(count) * 4);
        words = many.data();
      }
      if (!read(words, static_cast<size_t>(count) * 4)) return false;
      if (Lst_valueStorage(feature, count) == nullptr) return false;
      bool symbols = storesSymbols(feature->type);
      for (int i = 0; i < count; i++) {
        int32_t word = le::get32(words + 4 * i);
        feature->values[i] = integerWord(word);
        if (symbols) values_.emplace_back(&feature->values[i], word);
      }
    }
    return true;
  }

  bool readTermString(Term *term) {
    uint8_t number[4];
    if (!read(number, sizeof number)) return false;
    strings_.emplace_back(&term->string, le::get32(number));
    return true;
  }

  // Turns the symbol numbers collected while reading into names.  A
  // feature name or string value the store does not know means the record
  // is damaged; an unknown term string is left null.
  bool resolveSymbols() {
    for (auto &slot : names_) {
      if (slot.second == 0) continue;
      *slot.first = sdb_symbolName(handle_, slot.second);
      if (*slot.first == nullptr) return false;
    }
    for (auto &slot : values_) {
      const char *name = nullptr;
      if (slot.second != 0) {
        name = sdb_symbolName(handle_, slot.second);
        if (name == nullptr) return false;
      }
      *slot.first = stringWord(name);
    }
    for (auto &slot : strings_) {
      *slot.first = slot.second == 0 ? nullptr
                                     : sdb_symbolName(handle_, slot.second);
    }
    return true;
  }

  DraviHandle handle_;
  int32_t offset_;
  bool started_ = false;
  Term *root_ = nullptr;  // the tree being read; every term is linked in
  std::vector<std::pair<const char **, int32_t>> names_;
  std::vector<std::pair<ValueWord *, int32_t>> values_;
  std::vector<std::pair<const char **, int32_t>> strings_;
};

}  // namespace

int32_t Lst_storeTerm(DraviHandle handle, const Term *list) {
  if (list == nullptr || handle == nullptr || handle->db == nullptr) return 0;
  try {
    Encoder encoder(handle);
    if (!encoder.encode(list)) return 0;
    const std::vector<uint8_t> &bytes = encoder.bytes();
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return 0;
    return dat_store(handle, static_cast<int32_t>(bytes.size()), bytes.data());
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

Term *Lst_fetchTerm(DraviHandle handle, int32_t offset) {
  if (handle == nullptr || handle->db == nullptr || offset < kDataHeaderSize)
    return nullptr;
  Decoder decoder(handle, offset);
  try {
    return decoder.decode();
  } catch (const std::bad_alloc &) {
    decoder.discard();
    return nullptr;
  }
}
