namespace dnaspec {}
