#pragma once

// Never built: the public-member check's own test reads this header and passes only
// when it finds exactly the public data members marked "counted" below, so that the
// check is shown to tell data from functions, constants and nested types.

#include <array>
#include <functional>

class PlantedPublicMembers;   // a declaration, not the class

#define MACRO_WITHOUT_SEMICOLON(name) \
    int macroMember;

class PlantedPublicMembers : public Base<int>,
                             private Other
{
    int privateByDefault = 0;

public:
    PlantedPublicMembers();
    explicit PlantedPublicMembers (int value) : count (value), ready { true } { shown = value > 0; }
    ~PlantedPublicMembers() override;
    PlantedPublicMembers (const PlantedPublicMembers&) = delete;
    PlantedPublicMembers& operator= (const PlantedPublicMembers&) = delete;
    bool operator< (const PlantedPublicMembers& other) const { return count < other.count; }
    explicit operator bool() const noexcept;
    void multiLine (int first,
                    const std::function<void (int)>& callback,
                    int last = 3) const;
    virtual int pure() = 0;
    template <typename T>
    static T convert (T value) { return value; }
    [[nodiscard]] int attributed() const;
    auto trailing() const -> int { return count; }

    static constexpr int limit = 32;
    static constexpr std::array<const char*, 2> names { "a", "b" };
    static const int fixed;
    static const char* const label;

    static int writableCounter;                                 // counted
    static const char* writableLabel;                           // counted: the pointer can be set
    inline static int shared = 0;                               // counted
    int count = 0;                                              // counted
    bool ready { false }, shown = true;                         // counted, both
    mutable int cache = 0;                                      // counted
    std::function<void (int, const char*)> onChosen;            // counted
    std::array<std::pair<int, int>, 3>
        pairs;                                                  // counted
    int (*legacyCallback) (int);                                // counted
    void (PlantedPublicMembers::*memberCallback) (int);         // counted
    decltype (count) sameType = 0;                              // counted
    int buffer[4] {};                                           // counted
    unsigned flags : 3;                                         // counted
    std::vector<int> values = makeValues (1, 2);                // counted
    bool less = limit < 40;                                     // counted
    long big = 1'000'000;                                       // counted
    std::function<void()> withLambda = [] { return; };          // counted

    struct Nested
    {
        int inside = 0;
        void f();
    };

    enum class Kind : int
    {
        a,
        b
    };

    using Callback = std::function<void()>;
    friend struct PlantedAccess;
    struct { int x; } anonymousRecord;                          // counted

    MACRO_WITHOUT_SEMICOLON (PlantedPublicMembers)
    int afterMacro = 1;                                         // counted
    const char* text = "public: int notAMember;";               // counted

protected:
    int protectedValue = 0;

private:
    int privateValue = 0;
    /* public: */ int stillPrivate;
    // public: int commentedOut;
};

struct Trailing
{
    int notThisClass;
};
