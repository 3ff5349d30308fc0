// W::PrepareRouting: the audio engine's preparation of the routing of the application object and
// of its plug-in instances, run once a project has been opened and its links rebuilt.
//
// The engine keeps no routing state of its own yet: the scenes' routing links are read as they
// stand and the plug-in instance records carry no routing data, so there is nothing to prepare.
// The call stays at its place in the open procedure so that the engine's preparation runs there
// once it has any.
#include "shell/W.h"

void W::PrepareRouting() {}
