#include "driver/run.h"

namespace tarvek {

// Releases what a run may still hold when it ends early (a fatal error):
// open frames, LOCAL scopes and forward references.
Run::~Run() {
    while (InputFrame* frame = input_top) {
        input_top = frame->link;
        delete frame;
    }
    auto free_list = [](Fixup*& list) {
        while (Fixup* f = list) {
            list = f->next;
            delete f;
        }
    };
    while (LocalScope* scope = local_scope) {
        local_scope = scope->outer;
        free_list(scope->fixups);
        delete scope;
    }
    free_list(global_fixups);
}

}  // namespace tarvek
