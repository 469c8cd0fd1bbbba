#pragma once

// How saved files write real numbers. Default keeps each file's customary
// form (grid values with two decimals, parameters and emission rates as "%f"
// or "%e"), the form files saved so far have. Exact writes every digit
// needed to read back the same double, so that a run resumed from the files
// goes on exactly as the run that saved them would have.
enum class SavePrecision { Default, Exact };
