// partition_def.cpp -- partitions of the tree base and their index
// definitions.
//
//   <partition><name>rules</name>
//     <index location="TrbHead">cat</index>
//   </partition>
//
// Faults here are written to the trace log only; definitions made before a
// fault stay.
#include <cstring>

#include "base/trace.h"
#include "loader/load_state.h"
#include "treebase/treebase.h"

namespace {

// The match is exact, case included. 0 stands for "no such location", and the caller tests for it,
// so the scheme needs every kTrb constant here to be nonzero.
int locationOf(const std::string &name) {
  if (name == "TrbHead") return kTrbHead;
  if (name == "TrbPost") return kTrbPost;
  if (name == "TrbAnte") return kTrbAnte;
  if (name == "TrbDepend") return kTrbDepend;
  return 0;
}

}  // namespace

// Takes the name from the first child element, then walks its later siblings, defining each index
// as soon as that one element is checked. With a good first index and a bad second, the first
// stays defined and the rest are not looked at. A partition with a name alone defines nothing.
void ld_processPartition(LoadState &state, xmlNode *partition) {
  xmlNode *nameElement = firstElement(partition);
  if (nameElement == nullptr) {
    traceWrite("$$$ missing name element in line %ld\n", nodeLine(partition));
    return;
  }
  if (strcmp(nodeName(nameElement), "name") != 0) {
    traceWrite("$$$ unexpected element %s in line %ld\n", nodeName(nameElement),
               nodeLine(nameElement));
    return;
  }
  bool present = false;
  std::string name = content(nameElement, &present);
  if (!present || name.empty()) {
    traceWrite("$$$ missing name content in line %ld\n", nodeLine(nameElement));
    return;
  }
  // Faults in the loop are all traced with this line, that of the name element, not with the line
  // of the faulty index.
  long line = nodeLine(nameElement);
  for (xmlNode *e = nextElement(nameElement); e != nullptr; e = nextElement(e)) {
    if (strcmp(nodeName(e), "index") != 0) {
      traceWrite("$$$ index element missing in line %ld\n", line);
      return;
    }
    bool hasLocation = false;
    std::string locationName = attribute(e, "location", &hasLocation);
    if (!hasLocation) {
      traceWrite("$$$ missing location element in line %ld\n", line);
      return;
    }
    int location = locationOf(locationName);
    if (location == 0) {
      traceWrite("$$$ wrong location element in line %ld\n", line);
      return;
    }
    std::string feature = content(e, &present);
    if (!present || feature.empty()) {
      traceWrite("$$$ missing index content in line %ld\n", line);
      return;
    }
    // Set anew per index, so that the handle carries this element's own line while trb_mkIndex
    // runs.
    state.handle->sourceLine = static_cast<int32_t>(nodeLine(e));
    trb_mkIndex(state.handle, name.c_str(), feature.c_str(), location);
  }
}
