#include "EditorPlatform.h"

#include <atomic>

namespace
{
class NativeEditorPlatform final : public EditorPlatform
{
public:
    void revealToUser (const juce::File& file) override { file.revealToUser(); }
    bool openDocument (const juce::File& file) override { return file.startAsProcess(); }

    void showErrorBox (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
    }
};

std::atomic<EditorPlatform*> installed { nullptr };
} // namespace

EditorPlatform& EditorPlatform::native()
{
    static NativeEditorPlatform platform;
    return platform;
}

EditorPlatform& EditorPlatform::get()
{
    if (auto* platform = installed.load())
        return *platform;
    return native();
}

void EditorPlatform::install (EditorPlatform* platform) noexcept
{
    installed.store (platform);
}
