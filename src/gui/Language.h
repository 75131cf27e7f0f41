#pragma once
// The window's languages: its own, Chinese, in which every text is written, and English, a
// translation built into the program.

#include <string_view>

namespace kestrin::gui {

enum class UiLanguage { Chinese, English };

// The language a configuration code stands for: "en" English, anything else Chinese.
UiLanguage LanguageOfCode(std::string_view Code);
// The configuration code of a language: empty for Chinese, "en" for English.
std::string_view CodeOfLanguage(UiLanguage Language);

// Makes Language the window's: installs the English translation or removes it, after which every
// open window is told (QEvent::LanguageChange) and puts its texts anew. The texts written below the
// window's layer are routed through the same translation from the first call on. False, with the
// language unchanged, when the translation could not be loaded.
bool ApplyLanguage(UiLanguage Language);
UiLanguage CurrentLanguage();

} // namespace kestrin::gui
