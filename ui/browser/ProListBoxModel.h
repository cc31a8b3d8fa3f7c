#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// List models that hand everything to one delegate, which learns which
// model asks; the browser is the delegate of its bank and preset lists.
// While a model is disabled (before its owner is built, while it is torn
// down) it still counts and paints rows but passes on no clicks, keys or
// selection changes.
//
// Message thread only.
namespace kq
{
class ProListBoxModel;

class ProListBoxModelDelegate
{
public:
    virtual ~ProListBoxModelDelegate() = default;
    virtual int getNumRows (ProListBoxModel& model) = 0;
    virtual void paintListBoxItem (ProListBoxModel& model, int row, juce::Graphics& g, int width, int height, bool selected) = 0;
    virtual void selectedRowsChanged (ProListBoxModel&, int /*lastSelectedRow*/) {}
    virtual void backgroundClicked (ProListBoxModel&, const juce::MouseEvent&) {}
    virtual void listBoxItemClicked (ProListBoxModel&, int /*row*/, const juce::MouseEvent&) {}
    virtual void listBoxItemDoubleClicked (ProListBoxModel&, int /*row*/, const juce::MouseEvent&) {}
    virtual void deleteKeyPressed (ProListBoxModel&, int /*lastSelectedRow*/) {}
    virtual void returnKeyPressed (ProListBoxModel&, int /*lastSelectedRow*/) {}
    virtual juce::var getDragSourceDescription (ProListBoxModel&, const juce::SparseSet<int>&) { return {}; }
};

class ProListBoxModel : public juce::ListBoxModel
{
public:
    explicit ProListBoxModel (ProListBoxModelDelegate& delegateToUse) : delegate (delegateToUse) {}

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    int getNumRows() override { return delegate.getNumRows (*this); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        delegate.paintListBoxItem (*this, row, g, width, height, selected);
    }

    void selectedRowsChanged (int lastRow) override { if (enabled) delegate.selectedRowsChanged (*this, lastRow); }
    void backgroundClicked (const juce::MouseEvent& e) override { if (enabled) delegate.backgroundClicked (*this, e); }
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override { if (enabled) delegate.listBoxItemClicked (*this, row, e); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override
    {
        if (enabled)
            delegate.listBoxItemDoubleClicked (*this, row, e);
    }
    void deleteKeyPressed (int lastRow) override { if (enabled) delegate.deleteKeyPressed (*this, lastRow); }
    void returnKeyPressed (int lastRow) override { if (enabled) delegate.returnKeyPressed (*this, lastRow); }
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override
    {
        if (! enabled)
            return {};
        const auto description = delegate.getDragSourceDescription (*this, rows);
        return description.isVoid() ? juce::var() : juce::var (description.toString());
    }

private:
    ProListBoxModelDelegate& delegate;
    bool enabled = false;
};

class BankListBoxModel : public ProListBoxModel
{
public:
    using ProListBoxModel::ProListBoxModel;
};

// Lists the slots of one bank (-1: none).
class PresetListBoxModel : public ProListBoxModel
{
public:
    using ProListBoxModel::ProListBoxModel;

    int getBank() const noexcept { return bank; }
    void setBank (int bankIndex) noexcept { bank = bankIndex; }

private:
    int bank = -1;
};
} // namespace kq
