// The software device's factory: the one adapter, its modes and its caps.
