#pragma once
#include <juce_core/juce_core.h>

/**
    What the sound is as a preset: the name the bar shows for it, the preset file whose
    values it has (empty for none), and whether it was changed since. The three change
    together, as one value under one short lock, because a host may restore its state on
    another thread while the window reads them: no reader ever pairs one preset's file with
    another's name.

    A host state from an older version names no file at all; `fileUnknown` says so, and the
    window may then find the file by the name. Every write counts up a generation, so the
    window can adopt a file it found only while nothing else was written meanwhile.
*/
class LoadedPreset
{
public:
    struct Value
    {
        juce::String name;
        juce::String file;
        bool modified = false;
        bool fileUnknown = false;
        /** Counted up by every write; set() ignores what the caller puts here. */
        juce::uint64 generation = 0;
    };

    Value get() const
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return value;
    }

    /** The count of writes so far: a reader that showed one generation knows from it
        whether the record changed since, without copying its texts. */
    juce::uint64 getGeneration() const
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return value.generation;
    }

    /** Writes the whole record; returns its new generation. */
    juce::uint64 set (const Value& newValue)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return write (newValue);
    }

    /** Writes newValue only when nothing was written since the read it came from (its
        generation); returns whether it did, and then gives newValue its new generation. */
    bool setIfUnchanged (Value& newValue)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);

        if (newValue.generation != value.generation)
            return false;

        newValue.generation = write (newValue);
        return true;
    }

    /** Marks the sound changed (or not) since its preset, keeping name and file; returns the
        new generation. */
    juce::uint64 setModified (bool modified)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        auto changed = value;
        changed.modified = modified;
        return write (changed);
    }

    /** One text part of the record, to read alone. Writes go through set(), whole, so a
        name never meets another preset's file. */
    template <juce::String Value::*member>
    class TextPart
    {
    public:
        explicit TextPart (const LoadedPreset& ownerToUse) : owner (ownerToUse) {}

        juce::String get() const { return owner.get().*member; }
        operator juce::String() const { return get(); }

    private:
        const LoadedPreset& owner;
    };

private:
    juce::uint64 write (const Value& newValue)
    {
        const auto generation = value.generation + 1;
        value = newValue;
        value.generation = generation;
        return generation;
    }

    mutable juce::SpinLock mutex;
    Value value;
};
