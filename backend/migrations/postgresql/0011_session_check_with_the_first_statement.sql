-- The caller's session is checked in the same round trip as the start of the caller's transaction and its first
-- statement, ahead of them: when the session has ended (signed out, password changed, account deleted), this
-- fails the transaction, and nothing after it runs. The server calls it before it takes the callers' role.
CREATE FUNCTION meridova_require_session(p_session text, p_user text) RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id WHERE s.id = p_session AND u.id = p_user) THEN
    RAISE EXCEPTION 'Session not found' USING ERRCODE = 'MR401';
  END IF;
END $$;
REVOKE ALL ON FUNCTION meridova_require_session(text, text) FROM PUBLIC;

-- The staff check the row policies ask once per statement: as a SQL function it was parsed and planned on every
-- call (a quarter of the database's work for a plain read); in PL/pgSQL its query is planned once per connection.
-- Same rights, owner and grants.
CREATE OR REPLACE FUNCTION meridova_caller_is_staff() RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
BEGIN
  RETURN EXISTS (SELECT 1 FROM user_roles WHERE user_id = meridova_caller_id() AND role IN ('admin', 'owner'));
END $$;
