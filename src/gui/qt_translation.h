// Qt's own texts (the buttons of the question boxes, the file dialog) in the interface language.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace gui {

// Loads Qt's translation for the language whose code is `code` ("sk") into the application: from
// the folder "translations" beside the program first, where the Windows package ships it, else
// from Qt's own translations folder. Gives the file it loaded; none for English, or when neither
// folder has one (Qt's texts then stay English). A later call replaces the earlier translation.
std::optional<std::filesystem::path> load_qt_translation(std::string_view code,
                                                         const std::filesystem::path& program_folder);

}  // namespace gui
