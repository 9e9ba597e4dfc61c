// Replaced by the OS substitute.
