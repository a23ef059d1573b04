// xml_loader.h -- loading XML resource files into the open database.
//
// A resource file may declare features (catdef), define paradigms and
// forms (the lexicon), define partitions of the tree base with their index
// definitions, and supply DRL trees to store: templates (partition
// "templates", indexed by the tp feature at the head), synframes
// ("synframes", by the lx feature) and the trees of subsets (instance and
// replace elements, in the partition the last subset names).
//
// The file is streamed; one interesting element at a time is expanded.
// Faulty elements are reported on the debug channel (module "Loader",
// "file:line text") and skipped.  The reader never loads a DTD or external
// entities and never touches the network.
#ifndef DRAVI_LOADER_XML_LOADER_H
#define DRAVI_LOADER_XML_LOADER_H

#include "base/handle.h"

// Loads one file.  Returns 1 when the document was read to its end (also
// when elements were reported as faulty, and when it is not well-formed:
// what precedes the fault is loaded), 0 when the file cannot be opened, a
// tree of a subset comes before any subset partition, or the flush at the
// end fails.
int ld_load(DraviHandle handle, const char *path);

#endif  // DRAVI_LOADER_XML_LOADER_H
