// Three pages of help over the parameters dialog, one key a page.
#pragma once

namespace app {

void ShowHelp();

}  // namespace app
