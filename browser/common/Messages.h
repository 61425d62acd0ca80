#pragma once

// The sentences more than one room of the browser reports, each worded once.

namespace browser::messages {

// Every nested wait of the thread counts against one cap: a page call, a PDF
// being made, a call into the print service.
inline constexpr char16_t kNestedTooDeeply[] = u"Calls into the page are nested too deeply.";

}  // namespace browser::messages
