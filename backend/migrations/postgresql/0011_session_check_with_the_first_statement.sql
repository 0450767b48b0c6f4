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
