-- The server functions run under meridova_caller too, so the database fences what they read and write for a
-- caller as it does for the table interface. The sign-in service's own tables (accounts, sessions, tokens) stay
-- out of the role's reach.

-- The user's keys: their own, made on first request, never changed by a caller.
GRANT SELECT, INSERT ON user_keys TO meridova_caller;
ALTER TABLE user_keys ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_rows ON user_keys USING (user_id = meridova_caller_id()) WITH CHECK (user_id = meridova_caller_id());

-- Whether a chat is the caller's: by its row, or, while its row has not arrived from the device, by the
-- assistant's claim on it. Reads both tables as their owner, since each caller sees only their own rows.
CREATE FUNCTION meridova_caller_chat(chat text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT CASE
    WHEN EXISTS (SELECT 1 FROM chats WHERE id = chat) THEN EXISTS (SELECT 1 FROM chats WHERE id = chat AND user_id = meridova_caller_id())
    ELSE EXISTS (SELECT 1 FROM assistant_chats WHERE chat_id = chat AND user_id = meridova_caller_id())
  END
$$;
REVOKE ALL ON FUNCTION meridova_caller_chat(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION meridova_caller_chat(text) TO meridova_caller;

-- The assistant's conversations, kept for the model's context.
GRANT SELECT, INSERT, UPDATE ON assistant_chats TO meridova_caller;
ALTER TABLE assistant_chats ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_rows ON assistant_chats USING (user_id = meridova_caller_id()) WITH CHECK (user_id = meridova_caller_id());
GRANT SELECT, INSERT ON assistant_turns TO meridova_caller;
ALTER TABLE assistant_turns ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_chats ON assistant_turns USING (meridova_caller_chat(chat_id)) WITH CHECK (meridova_caller_chat(chat_id));

-- The assistant stores a conversation's messages before the chat's row may have arrived.
CREATE POLICY claimed_chats ON messages USING (meridova_caller_chat(chat_id)) WITH CHECK (meridova_caller_chat(chat_id));

-- A web link to a chart is made by its owner, or by a guest without one.
CREATE POLICY create_own ON chart_shares FOR INSERT WITH CHECK (user_id IS NOT DISTINCT FROM meridova_caller_id());

-- Staff read every account's horoscopes (the staff tools list them).
CREATE POLICY staff_read ON horoscopes FOR SELECT USING (meridova_caller_is_staff());

-- The accounts, for staff only: the role itself cannot read the accounts table. The view reads it as its owner.
CREATE VIEW staff_accounts WITH (security_barrier) AS
  SELECT id, email, created_at, user_metadata FROM auth_users WHERE meridova_caller_is_staff();
GRANT SELECT ON staff_accounts TO meridova_caller;
