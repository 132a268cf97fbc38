#pragma once
// Keeps this process small once start-up is over.

namespace wisps::shell {

// Soon after the main page has loaded, gives the heap that start-up freed (decompressed pages,
// the splash's art and view) back to the system. Call on the main thread; safe to call again.
void release_start_up_heap();

}  // namespace wisps::shell
