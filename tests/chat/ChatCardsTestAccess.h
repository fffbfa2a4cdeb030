#pragma once

#include "chat/ChatCards.h"

namespace tonvo::test
{

//==============================================================================
/** The chat's cards as tests press them: each card itself, to click its buttons, type
    into it or put it away, as the user would. */
struct ChatCardsTestAccess
{
    static chat::SystemNoticeOverlay& notice (chat::ChatCards& cards)               { return cards.systemNotice; }
    static chat::ChatCards::WelcomeOverlay& welcome (chat::ChatCards& cards)       { return cards.welcomeOverlay; }
    static chat::ChatCards::ConsentOverlay& consent (chat::ChatCards& cards)       { return cards.consentOverlay; }
    static chat::ChatCards::UpdateOverlay& update (chat::ChatCards& cards)         { return cards.updateOverlay; }
    static chat::ChatCards::BugReportOverlay& bugReport (chat::ChatCards& cards)   { return cards.bugReportOverlay; }
};

} // namespace tonvo::test
