/*
 * Builds the setup dialog as a fixed window with no title-bar buttons, closed only from inside,
 * and gives it the alarm's media player.
 */
#include "settings/UQuelbin3Setup.h"

#include "app/AppState.h"
#include "platform/MediaPlayer.h"
#include "platform/WindowLook.h"

TSetup::TSetup(AppState& state) : state_(state) {
    setObjectName(QStringLiteral("Setup"));
    setWindowTitle(QStringLiteral("Setup"));
    platform::SetFixedWindow(this, QSize(376, 276), platform::TitleButtons::None);
    MediaPlayer1 = new platform::MediaPlayer(state_.services.wavePlayer, this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
}
