-- The server functions run under meridova_caller too, so the database fences what they read and write for a
-- caller as it does for the table interface. The sign-in service's own tables (accounts, sessions, tokens) stay
-- out of the role's reach.

-- The user's keys: their own, made on first request, never changed by a caller.
GRANT SELECT, INSERT ON user_keys TO meridova_caller;
ALTER TABLE user_keys ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_rows ON user_keys USING (user_id = meridova_caller_id()) WITH CHECK (user_id = meridova_caller_id());

-- The chats that are the caller's: by their row, or, while the row has not arrived from the device, by the
-- assistant's claim on them. Reads both tables as their owner, since each caller sees only their own rows.
-- Policies ask "chat_id IN (SELECT meridova_caller_chats())": the list is made once per statement, not per row.
CREATE FUNCTION meridova_caller_chats() RETURNS SETOF text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT id FROM chats WHERE user_id = meridova_caller_id()
  UNION
  SELECT chat_id FROM assistant_chats a
  WHERE a.user_id = meridova_caller_id() AND NOT EXISTS (SELECT 1 FROM chats c WHERE c.id = a.chat_id)
$$;
REVOKE ALL ON FUNCTION meridova_caller_chats() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION meridova_caller_chats() TO meridova_caller;

-- The assistant's conversations, kept for the model's context.
GRANT SELECT, INSERT, UPDATE ON assistant_chats TO meridova_caller;
ALTER TABLE assistant_chats ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_rows ON assistant_chats USING (user_id = meridova_caller_id()) WITH CHECK (user_id = meridova_caller_id());
GRANT SELECT, INSERT ON assistant_turns TO meridova_caller;
ALTER TABLE assistant_turns ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_chats ON assistant_turns USING (chat_id IN (SELECT meridova_caller_chats()))
  WITH CHECK (chat_id IN (SELECT meridova_caller_chats()));

-- The assistant stores a conversation's messages before the chat's row may have arrived.
CREATE POLICY claimed_chats ON messages USING (chat_id IN (SELECT meridova_caller_chats()))
  WITH CHECK (chat_id IN (SELECT meridova_caller_chats()));

-- A web link to a chart is made by its owner, or by a guest without one.
CREATE POLICY create_own ON chart_shares FOR INSERT WITH CHECK (user_id IS NOT DISTINCT FROM meridova_caller_id());

-- Staff read every account's horoscopes (the staff tools list them).
CREATE POLICY staff_read ON horoscopes FOR SELECT USING ((SELECT meridova_caller_is_staff()));

-- The accounts, for staff only: the role itself cannot read the accounts table. The view reads it as its owner.
CREATE VIEW staff_accounts WITH (security_barrier) AS
  SELECT id, email, created_at, user_metadata FROM auth_users WHERE meridova_caller_is_staff();
GRANT SELECT ON staff_accounts TO meridova_caller;

-- The staff check once per statement (a sub-select), not once per row: the policies of the row-security migration
-- called it for every row they looked at.
DO $$
DECLARE
  t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['user_roles', 'chart_shares'] LOOP
    EXECUTE format('ALTER POLICY read_own ON %I USING (user_id = meridova_caller_id() OR (SELECT meridova_caller_is_staff()))', t);
  END LOOP;
  FOREACH t IN ARRAY ARRAY['public_events', 'app_urls', 'remote_messages', 'app_versions', 'app_requirements', 'user_roles', 'chart_shares'] LOOP
    EXECUTE format('ALTER POLICY staff_write ON %I USING ((SELECT meridova_caller_is_staff())) WITH CHECK ((SELECT meridova_caller_is_staff()))', t);
  END LOOP;
END $$;
