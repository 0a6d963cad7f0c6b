// The script language's door to the console: Con::init brings it up (after every engine function
// is registered) and Con::shutdown takes it down (before the namespaces go).
#pragma once

namespace ScriptLanguage {
void init();
void shutdown();
}
