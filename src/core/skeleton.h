// The folders the program keeps in its working folder.
#pragma once

namespace core {

// Creates, where missing and in this order: temp, Customfiles, Customfiles/{FIR} and its five
// subfolders. Existing folders and their contents are left alone. Throws when one cannot be made.
void ensure_skeleton();

}  // namespace core
