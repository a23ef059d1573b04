// xml_loader.cpp -- the main loop over a resource file, subsets and the
// trees of templates, synframes, instances and replacement rules.
#include "loader/xml_loader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/debug.h"
#include "base/trace.h"
#include "dravidb/database.h"
#include "dravidb/symbols.h"
#include "drl/term.h"
#include "loader/drl_reader.h"
#include "loader/element_table.h"
#include "loader/entity_budget.h"
#include "loader/load_state.h"
#include "treebase/features.h"
#include "treebase/treebase.h"

namespace {

// Parser options: no network, no DTD, no entity substitution beyond the
// predefined ones, errors through our handler only, line numbers beyond
// 65535.
constexpr int kReaderOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

// Index definitions of one file: one for templates, one for synframes,
// and those of the current subset.
struct FileDefs {
  IndexDef templates[2] = {};
  bool haveTemplates = false;
  IndexDef synframes[2] = {};
  const char *subsetPartition = nullptr;
  IndexDef *subsetDefs = nullptr;  // malloc'd by getIndexDefs
};

// What the parser's error handler reports to: the load, and the line
// where the parser refused to expand entities any further (-1 for none).
struct XmlErrors {
  const LoadState *state;
  long entityLine = -1;
};

// Hands the parser's complaints to the debug channel with file and line.
void reportXmlError(void *arg, xmlErrorPtr error) {
  XmlErrors *errors = static_cast<XmlErrors *>(arg);
  const LoadState *state = errors->state;
  if (error == nullptr || error->level == XML_ERR_WARNING) return;
  if (error->code == XML_ERR_ENTITY_LOOP && errors->entityLine < 0) errors->entityLine = error->line;
  std::string message = error->message != nullptr ? error->message : "XML error";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  debugMessage(state->handle, kModLoader, kLevelError, "%s:%d %s",
               error->file != nullptr ? error->file : state->fileName, error->line,
               message.c_str());
}

// Stores every drl child of a tree element under defs.
void storeTrees(LoadState &state, xmlNode *element, const IndexDef *defs) {
  int drlCount = 0;
  for (xmlNode *e = firstElement(element); e != nullptr; e = nextElement(e)) {
    int code = elementCode(nodeName(e));
    if (code == kElUnknown) continue;
    if (code != kElDrl) {
      traceWrite("$$$ unexpected elCode\n");
      continue;
    }
    drlCount++;
    bool present = false;
    std::string text = content(e, &present);
    if (!present) continue;
    Term *list = drlRead(state.handle, text.c_str(), state.fileName,
                         static_cast<int32_t>(nodeLine(e)), kModLoader);
    // A list that did not read has been reported; one that did and is not
    // stored (or not fully indexed) is reported here.
    if (list != nullptr && trb_storeList(state.handle, defs, list) == 0)
      loaderMessage(state, kLevelError, nodeLine(e), "tree not stored");
    Lst_freeList(list);
  }
  long line = nodeLine(element);
  if (drlCount == 0) {
    loaderMessage(state, kLevelError, line, "required drl  not found in 'replace'");
    traceWrite("$$$ %s:%ld required drl not found\n", state.fileName, line);
  } else if (drlCount > 1) {
    loaderMessage(state, kLevelWarning, line,
                  "specifing more than one drl may break comptibility in 'replace'");
    traceWrite("$$$ %s:%ld more than one drl may break comptibility\n", state.fileName, line);
  }
}

// Refuses the document: entity references would expand it far beyond
// its size.  The message goes to the caller and to the debug channel.
void refuseExpansion(const LoadState &state, long line) {
  const char *text = setErrorMessage(
      state.handle, "%s:%ld entity references expand too far: the document is refused",
      state.fileName, line);
  debugMessage(state.handle, kModLoader, kLevelError, "%s", text != nullptr ? text : "");
  traceWrite("$$$ %s:%ld entity expansion refused\n", state.fileName, line);
}

// The elements that the loader expands into a tree.
bool expandsElement(int code) {
  switch (code) {
    case kElCatdef: case kElForm: case kElParadigm: case kElPartition:
    case kElInstance: case kElReplace: case kElTemplate: case kElSynframe:
      return true;
    default:
      return false;
  }
}

// What the main loop does with an element start.
enum class Step { kDescend, kSkip, kStop };

Step handleElement(LoadState &state, FileDefs &defs, EntityBudget &budget) {
  xmlTextReaderPtr reader = state.reader;
  const char *name = reinterpret_cast<const char *>(xmlTextReaderConstName(reader));
  int code = elementCode(name);
  // What the element's attributes and (for those that are expanded) its
  // content would make of entity references is counted before any of
  // it is read.
  xmlNode *current = xmlTextReaderCurrentNode(reader);
  bool within = budget.chargeAttributes(current);
  if (within && expandsElement(code)) within = budget.chargeContent(xmlTextReaderExpand(reader));
  if (!within) {
    refuseExpansion(state, current != nullptr ? nodeLine(current) : 0L);
    return Step::kStop;
  }
  if (code == kElUnknown) {
    traceWrite("$$$ nPtr=%d\n", 0);
    return Step::kDescend;
  }
  DraviHandle handle = state.handle;
  auto expand = [&]() {
    xmlNode *node = xmlTextReaderExpand(reader);
    if (node != nullptr) handle->sourceLine = static_cast<int32_t>(nodeLine(node));
    return node;
  };
  switch (code) {
    case kElCatdef:
      if (xmlNode *node = expand()) ld_processCatdef(state, node);
      state.declared = true;
      return Step::kSkip;
    case kElForm:
      if (xmlNode *node = expand()) ld_processLooseForm(state, node);
      return Step::kSkip;
    case kElParadigm:
      if (xmlNode *node = expand()) ld_processParadigm(state, node);
      return Step::kSkip;
    case kElPartition:
      if (xmlNode *node = expand()) ld_processPartition(state, node);
      return Step::kSkip;
    case kElSubset: {
      xmlChar *partition = xmlTextReaderGetAttribute(reader, BAD_CAST "partition");
      free(defs.subsetDefs);
      defs.subsetDefs = nullptr;
      defs.subsetPartition = nullptr;
      if (partition != nullptr) {
        defs.subsetPartition = sdb_intern(handle, reinterpret_cast<const char *>(partition));
        xmlFree(partition);
        if (defs.subsetPartition != nullptr) {
          traceWrite("    partition specified in subset: '%s'\n", defs.subsetPartition);
          defs.subsetDefs = getIndexDefs(handle, defs.subsetPartition);
          trb_dumpIndexDefs(defs.subsetDefs);
        }
      }
      return Step::kDescend;
    }
    case kElInstance:
    case kElReplace:
      if (defs.subsetPartition == nullptr) {
        traceWrite("$$$ no partition specified in file %s\n", state.fileName);
        xmlNode *node = xmlTextReaderExpand(reader);
        setErrorMessage(handle, "%s:%ld no partition specified for '%s'", state.fileName,
                        node != nullptr ? nodeLine(node) : 0L, name);
        return Step::kStop;
      }
      if (xmlNode *node = expand()) storeTrees(state, node, defs.subsetDefs);
      return Step::kSkip;
    case kElTemplate:
      if (!defs.haveTemplates) {
        defs.templates[0] = IndexDef{sdb_intern(handle, kTemplatePartition), handle->tpFeature, kTrbHead};
        defs.haveTemplates = true;
      }
      if (xmlNode *node = expand()) storeTrees(state, node, defs.templates);
      return Step::kSkip;
    case kElSynframe:
      // Made anew each time: a later lx declaration counts from here on.
      defs.synframes[0] = IndexDef{sdb_intern(handle, kSynframePartition), handle->lxFeature, kTrbHead};
      if (xmlNode *node = expand()) storeTrees(state, node, defs.synframes);
      return Step::kSkip;
    default:
      return Step::kDescend;
  }
}

// libxml2 writes some messages (those of its I/O layer) through its generic
// error function, whose default prints to standard error.  While a load
// runs they go to the trace log instead; the previous function comes back
// afterwards, so a host's own handler is kept.
class GenericErrorsToTrace {
 public:
  GenericErrorsToTrace() : function_(xmlGenericError), context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, toTrace);
  }
  ~GenericErrorsToTrace() { xmlSetGenericErrorFunc(context_, function_); }
  GenericErrorsToTrace(const GenericErrorsToTrace &) = delete;
  GenericErrorsToTrace &operator=(const GenericErrorsToTrace &) = delete;

 private:
  static void toTrace(void *, const char *format, ...) {
    va_list args;
    va_start(args, format);
    traceWriteV(format, args);
    va_end(args);
  }
  xmlGenericErrorFunc function_;
  void *context_;
};

}  // namespace

int ld_load(DraviHandle handle, const char *path) {
  traceWrite("*** loading file %s\n", path);
  GenericErrorsToTrace quiet;
  // libxml2 does not say why a file cannot be opened: ask the system.
  FILE *probe = fopen(path, "rb");
  struct stat info = {};
  bool directory = probe != nullptr && fstat(fileno(probe), &info) == 0 && S_ISDIR(info.st_mode);
  xmlTextReaderPtr reader = probe != nullptr && !directory
                                ? xmlReaderForFile(path, nullptr, kReaderOptions)
                                : nullptr;
  int savedErrno = errno;
  if (probe != nullptr) fclose(probe);
  if (reader == nullptr) {
    const char *reason =
        strerror(probe == nullptr ? savedErrno : directory ? EISDIR : EINVAL);
    setErrorMessage(handle, "Can't open xml file '%s': %s", path, reason);
    debugMessage(handle, kModLoader, kLevelError, "Can't open xml file '%s': %s", path, reason);
    traceWrite("$$$ Can't open xml file '%s'\n", path);
    return 0;
  }
  LoadState state{handle, reader, path, 0, false};
  XmlErrors errors{&state};
  xmlTextReaderSetStructuredErrorHandler(reader, reportXmlError, &errors);
  const char *previousFile = handle->sourceFile;
  handle->sourceFile = path;

  FileDefs defs;
  EntityBudget budget(static_cast<uint64_t>(info.st_size));
  int status = xmlTextReaderRead(reader);
  if (status != 1) {
    debugMessage(handle, kModLoader, kLevelError, "XML error in file '%s'", path);
    traceWrite("$$$ ld_load failed - reader status=%d\n", status);
  }
  bool stopped = false;
  while (status == 1) {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
      status = xmlTextReaderRead(reader);
      continue;
    }
    Step step = handleElement(state, defs, budget);
    if (step == Step::kStop) {
      stopped = true;
      break;
    }
    // A write that failed ends the load: the rest would fail the same way
    // (a full disk), each with a message of its own.
    if (db_writeError(handle) != 0) break;
    status = step == Step::kSkip ? xmlTextReaderNext(reader) : xmlTextReaderRead(reader);
  }
  if (!stopped && errors.entityLine >= 0) {
    // The parser gave up on entities nested too deep or too many.
    refuseExpansion(state, errors.entityLine);
    stopped = true;
  }
  xmlFreeTextReader(reader);
  free(defs.subsetDefs);
  handle->sourceFile = previousFile;
  handle->sourceLine = 0;
  // New declarations: refresh every shortcut, the values of the mc feature
  // and the fixed values included, not only the names set while reading.
  if (state.declared) {
    dbfs_initFeatures(handle);
    dbfs_getFixedValues(handle);
  }
  if (stopped) return 0;
  int flushed = db_flush(handle);
  int error = db_writeError(handle);
  if (error != 0 || flushed != 1) {
    const char *text =
        error != 0
            ? setErrorMessage(handle, "Can't write the database of xml file '%s': %s", path,
                              strerror(error))
            : setErrorMessage(handle, "Can't write the database of xml file '%s'", path);
    debugMessage(handle, kModLoader, kLevelError, "%s", text);
    return 0;
  }
  return 1;
}
