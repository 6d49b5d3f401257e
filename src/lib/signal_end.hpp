// Ending the process by a signal the way its default action would, for the
// few places that stood in its way (ignored it, or turned it into an error)
// and now want the process to end as the signal asked. Returns only when the
// signal could not be delivered; the caller then has a fallback of its own.
#pragma once

namespace vlk {

// Puts the default action back for `signal_number`, unblocks it on this
// thread and raises it.
void raise_with_default_action(int signal_number);

}  // namespace vlk
