// Replaced by the kernel.
