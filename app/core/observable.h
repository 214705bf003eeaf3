#pragma once

#include <QObject>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvane {

// The signal half of Observable (a template cannot declare signals itself).
class ObservableSignal : public QObject {
    Q_OBJECT
  signals:
    // The value was set; listeners read it with value().
    void changed();
};

// A value with its own listeners, for state that changes often and is drawn by one part of the
// page (the meter, the spectrum, the game frame), so that it never rebuilds the whole page.
// UI thread only.
template <typename T>
class Observable final : public ObservableSignal {
  public:
    const T& value() const { return value_; }

    // Stores value and notifies the listeners, except that emptying an empty optional is no
    // change and notifies nobody.
    void set(T value) {
        if constexpr (isOptional) {
            if (!value && !value_) return;
        }
        value_ = std::move(value);
        emit changed();
    }

  private:
    template <typename U>
    struct IsOptional : std::false_type {};
    template <typename U>
    struct IsOptional<std::optional<U>> : std::true_type {};
    static constexpr bool isOptional = IsOptional<T>::value;

    T value_{};
};

}  // namespace quorvane
