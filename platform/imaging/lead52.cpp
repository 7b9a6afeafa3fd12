// The imaging library built as a shared object of its own, for the install
// kit; every function of it comes from the static library linked in whole.
