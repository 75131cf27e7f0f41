/*
 * Holds one process-wide translator pointer, atomic because any thread may ask for a text; with
 * none installed, or an empty answer, the source text itself is converted and returned.
 */
#include "foundation/UiText.h"

#include <atomic>

namespace kestrin {

namespace {

std::atomic<TextTranslator> translator{nullptr};

} // namespace

void SetTextTranslator(TextTranslator Translator) {
    translator.store(Translator, std::memory_order_release);
}

UnicodeString UiText(const char* Context, const char* Source) {
    if (const TextTranslator t = translator.load(std::memory_order_acquire)) {
        UnicodeString translated = t(Context, Source);
        if (!translated.empty())
            return translated;
    }
    return platform::AnsiToUnicode(Source);
}

} // namespace kestrin
