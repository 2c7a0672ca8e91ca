// No output may overwrite an input: the object file and the listing are
// compared with the source and every INCLUDE file (by device and inode, so
// links and other spellings of a name count), and with each other.
#include "output/output_files.h"
#include "pass/run.h"

namespace tarvek {

// Before anything is written.
void Run::refuse_overwriting_inputs() {
    const char* source = source_name.c_str();
    if (listing_requested && same_existing_file(source_name, listing_name))
        fatal("Listing file '%s' would overwrite the source file '%s'", listing_name.c_str(), source);
    if (same_existing_file(source_name, object_name))
        fatal("Object file '%s' would overwrite the source file '%s'", object_name.c_str(), source);
    if (listing_requested && same_file(object_name, listing_name))
        fatal("Object file '%s' and listing file '%s' are the same file", object_name.c_str(), listing_name.c_str());
    if (debug_requested) {
        if (same_existing_file(source_name, debug_name))
            fatal("Debug file '%s' would overwrite the source file '%s'", debug_name.c_str(), source);
        if (same_file(debug_name, object_name))
            fatal("Object file '%s' and debug file '%s' are the same file", object_name.c_str(), debug_name.c_str());
        if (listing_requested && same_file(debug_name, listing_name))
            fatal("Listing file '%s' and debug file '%s' are the same file", listing_name.c_str(), debug_name.c_str());
    }
}

// Before an INCLUDE file is opened. The listing has been written since the
// start of the run, so reading it would read the run's own output, without
// end; the object file is written only after the pass, and would replace
// the INCLUDE file.
void Run::refuse_including_outputs(const std::string& name) {
    if (listing_file && same_existing_file(name, listing_name))
        fatal("INCLUDE file '%s' is the listing file '%s'", name.c_str(), listing_name.c_str());
    if (same_existing_file(name, object_name))
        fatal("Object file '%s' would overwrite the INCLUDE file '%s'", object_name.c_str(), name.c_str());
    if (debug_requested && same_existing_file(name, debug_name))
        fatal("Debug file '%s' would overwrite the INCLUDE file '%s'", debug_name.c_str(), name.c_str());
}

}  // namespace tarvek
